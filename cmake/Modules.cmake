# Building modules and staging a target's file system. The installed package offers this to other projects too.

# The staged file system of a target. Copying HWS_ROOT gives a fresh one.
set(HWS_ROOT "${PROJECT_BINARY_DIR}/root")
set(HWS_SYSTEM_FOLDER "${HWS_ROOT}/c/zo-rt/system")

# hws_add_module(<target> [NAME <file name without .out>] [FOLDER <folder>] SOURCES ... [LIBRARIES ...])
#
# A loadable module, staged in the system folder unless FOLDER names another place. LIBRARIES are private.
function(hws_add_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;FOLDER" "SOURCES;LIBRARIES")
    if(NOT arg_NAME)
        set(arg_NAME ${target})
    endif()
    if(NOT arg_FOLDER)
        set(arg_FOLDER "${HWS_SYSTEM_FOLDER}")
    endif()
    add_library(${target} SHARED ${arg_SOURCES})
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang") # Clang leaves the sanitizers' symbols to the program.
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${arg_NAME}
        PREFIX ""
        SUFFIX ".out"
        LIBRARY_OUTPUT_DIRECTORY "${arg_FOLDER}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "$ORIGIN")
endfunction()

# hws_register(<module> <file>)
#
# Adds the sections in the file to the staged hws.hwr. Whatever needs the staged components depends on hws_components.
add_custom_target(hws_components)
function(hws_register module file)
    file(READ "${file}" sections)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    set_property(GLOBAL APPEND_STRING PROPERTY HWS_REGISTRY "${sections}\n")
    add_dependencies(hws_components ${module})
endfunction()

# Stages hws.hwr, after the last hws_register().
function(hws_stage_registry)
    get_property(sections GLOBAL PROPERTY HWS_REGISTRY)
    file(WRITE "${HWS_SYSTEM_FOLDER}/hws.hwr" "${sections}")
endfunction()
