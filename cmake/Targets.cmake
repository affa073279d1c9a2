# The kinds of target that the tree is made of.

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
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang") # Clang leaves the sanitizers' symbols to the program.
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${arg_NAME}
        PREFIX ""
        SUFFIX ".out"
        LIBRARY_OUTPUT_DIRECTORY "${arg_FOLDER}"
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

# hws_add_test_module(<target> SOURCES ... [LIBRARIES ...] [DEFINITIONS ...])
#
# A module that is not staged. A test puts it into a root of its own with "Support/Install.h".
set(HWS_TEST_MODULES "${PROJECT_BINARY_DIR}/test-modules")
function(hws_add_test_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;DEFINITIONS")
    hws_add_module(${target} FOLDER "${HWS_TEST_MODULES}" SOURCES ${arg_SOURCES} LIBRARIES hws_headers ${arg_LIBRARIES})
    target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
endfunction()

# hws_add_layer(<target> SOURCES ... [LIBRARIES ...])
#
# One layer of hwsin.out. Its headers are included by their path below Source/Storage.
function(hws_add_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/Source/Storage")
    target_link_libraries(${target} PUBLIC ${arg_LIBRARIES})
endfunction()

# hws_add_test(<target> SOURCES ... [LIBRARIES ...] [DEPENDS <modules that it loads>...] [TIMEOUT <seconds>])
#
# A GoogleTest program. Each of its tests runs in a process of its own, labelled with the folder's name.
function(hws_add_test target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LIBRARIES;DEPENDS")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    add_executable(${target} ${arg_SOURCES})
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} hws_test_support GTest::gmock_main)
    if(arg_DEPENDS)
        add_dependencies(${target} ${arg_DEPENDS})
    endif()
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME area)
    string(TOLOWER ${area} label)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES LABELS ${label} TIMEOUT ${arg_TIMEOUT})
endfunction()
