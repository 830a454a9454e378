# What `cmake --install` gives a host: the library, the public headers, the engine's own files, a CMake package
# (find_package(brevasco), target brevasco::brevasco) and a pkg-config file (brevasco.pc).
include(CMakePackageConfigHelpers)

# Before 1.0 a minor version may change the layout of the interfaces, so it names the library's ABI.
set(BREVASCO_ABI_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set_target_properties(brevasco PROPERTIES VERSION "${PROJECT_VERSION}" SOVERSION "${BREVASCO_ABI_VERSION}")

install(TARGETS brevasco EXPORT brevascoTargets LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# Everything in include/brevasco is public and includes nothing beside itself and the standard library.
install(DIRECTORY include/brevasco DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" FILES_MATCHING PATTERN "*.h")

set(package_folder "${CMAKE_INSTALL_LIBDIR}/cmake/brevasco")
install(EXPORT brevascoTargets NAMESPACE brevasco:: DESTINATION "${package_folder}")
configure_package_config_file(cmake/brevascoConfig.cmake.in "${PROJECT_BINARY_DIR}/brevascoConfig.cmake"
    INSTALL_DESTINATION "${package_folder}" PATH_VARS BREVASCO_INSTALL_DATADIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/brevascoConfigVersion.cmake"
    COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/brevascoConfig.cmake" "${PROJECT_BINARY_DIR}/brevascoConfigVersion.cmake"
    DESTINATION "${package_folder}")

# The prefix is known only when installing (`cmake --install --prefix`): this pass leaves it to the one made then.
set(install_prefix "@CMAKE_INSTALL_PREFIX@")
configure_file(cmake/brevasco.pc.in "${PROJECT_BINARY_DIR}/brevasco.pc.in" @ONLY)
install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/brevasco.pc.in\" \"${PROJECT_BINARY_DIR}/brevasco.pc\" @ONLY)")
install(FILES "${PROJECT_BINARY_DIR}/brevasco.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
