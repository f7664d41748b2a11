# Install rules: the two commands and their manual pages, and the reader library with its headers
# and a CMake package, so that other projects can say
#   find_package(diskimage REQUIRED)
#   target_link_libraries(app PRIVATE diskimage::diskimage)
include(CMakePackageConfigHelpers)

install(TARGETS d88extract d88info d88cp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/d88extract.1 man/d88info.1 man/d88cp.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS diskimage EXPORT diskimageTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES diskimage/disk_image.h diskimage/d88_format.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/diskimage)
set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/diskimage)
install(EXPORT diskimageTargets NAMESPACE diskimage:: DESTINATION ${packageDir})
configure_package_config_file(cmake/diskimageConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/diskimageConfig.cmake
                              INSTALL_DESTINATION ${packageDir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/diskimageConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/diskimageConfig.cmake
              ${PROJECT_BINARY_DIR}/diskimageConfigVersion.cmake DESTINATION ${packageDir})

# cpack -G DEB: one package with everything above, installed under /usr.
set(CPACK_PACKAGE_NAME d88extract)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Extract every file of a D88 floppy-disk image")
set(CPACK_PACKAGE_DESCRIPTION
    "d88extract copies every file of the first disk image in a D88 file into the current directory, with a listing; d88info lists the images in a file and the sector IDs of their tracks. Includes the diskimage C++ reader library and its CMake package.")
set(CPACK_PACKAGE_CONTACT "d88extract developers <d88extract@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
