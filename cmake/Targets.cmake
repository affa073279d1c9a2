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
