# The kinds of target that the tree is made of.

include(cmake/Modules.cmake)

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
# A GoogleTest program. Each of its tests runs in a process of its own, labelled with its folder below Tests.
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
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/Tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX MATCH "^[^/]+" area "${folder}")
    string(TOLOWER ${area} label)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES LABELS ${label} TIMEOUT ${arg_TIMEOUT})
endfunction()
