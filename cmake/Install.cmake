# `cmake --install`: the headers, a bare target's file system, and the CMake package "hws".

include(CMakePackageConfigHelpers)

set(installed_root lib/hws/root)
set(installed_package lib/cmake/hws)

install(DIRECTORY Include/hws DESTINATION include)
install(TARGETS hws_kernel hws_kit hwsutils hwsin hwdd LIBRARY DESTINATION ${installed_root}/c/zo-rt/system)
install(FILES Platform/Dictionary/Core.hwr DESTINATION ${installed_root}/c/zo-rt/system RENAME hws.hwr)

configure_package_config_file(cmake/hwsConfig.cmake.in hwsConfig.cmake
    INSTALL_DESTINATION ${installed_package}
    PATH_VARS installed_root)
write_basic_package_version_file(hwsConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/Modules.cmake "${PROJECT_BINARY_DIR}/hwsConfig.cmake" "${PROJECT_BINARY_DIR}/hwsConfigVersion.cmake"
    DESTINATION ${installed_package})
