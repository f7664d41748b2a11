# Install rules and packages. Two components:
#   programs     d88extract, d88info, d88cp and d88conv, the writers d88format, d88put, d88rm,
#                d88mv and d88mkdir, their manual pages, and their docs
#   development  the diskimage reader library: headers, static library, CMake package and
#                pkg-config file, so that other projects can say
#                  find_package(diskimage REQUIRED)
#                  target_link_libraries(app PRIVATE diskimage::diskimage)
#                or  c++ app.cpp $(pkg-config --cflags --libs diskimage)
# `cmake --install` installs both (and the README and licence). `cpack -G DEB` makes one Debian
# package of each, d88extract and libdiskimage-dev; on Windows, `cpack -G ZIP` makes an archive
# of the programs with the README, the licence and the manual pages as text.
include(CMakePackageConfigHelpers)

set(D88_MAINTAINER "the d88extract authors <d88extract@example.org>")
set(manPages d88extract d88info d88cp d88conv d88format d88put d88rm d88mv d88mkdir)
foreach(page IN LISTS manPages)
  configure_file(man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

if(WIN32)
  # One folder with everything in it, as Windows users unpack an archive.
  install(TARGETS d88extract d88info d88cp d88conv d88format d88put d88rm d88mv d88mkdir
          RUNTIME DESTINATION . COMPONENT programs)
  install(FILES README.md DESTINATION . COMPONENT programs)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT programs)
  find_program(D88_GROFF groff)
  if(D88_GROFF)
    foreach(page IN LISTS manPages)
      # Plain text: no escapes for bold or underline, which a text editor would show.
      add_custom_command(
        OUTPUT ${PROJECT_BINARY_DIR}/doc/${page}.txt
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
        COMMAND ${CMAKE_COMMAND} -DGROFF=${D88_GROFF} -DINPUT=${PROJECT_BINARY_DIR}/man/${page}.1
                -DOUTPUT=${PROJECT_BINARY_DIR}/doc/${page}.txt -P
                ${PROJECT_SOURCE_DIR}/cmake/man-to-text.cmake
        DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/man-to-text.cmake
        VERBATIM)
      list(APPEND manText ${PROJECT_BINARY_DIR}/doc/${page}.txt)
    endforeach()
    add_custom_target(man_text ALL DEPENDS ${manText})
    install(FILES ${manText} DESTINATION . COMPONENT programs)
  else()
    message(WARNING "groff was not found: the Windows archive will have no manual pages.")
  endif()
else()
  install(TARGETS d88extract d88info d88cp d88conv d88format d88put d88rm d88mv d88mkdir
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  # Manual pages go compressed, as man reads them and Debian wants them.
  foreach(page IN LISTS manPages)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
      COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/man/${page}.1
      DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
      VERBATIM)
    list(APPEND manGz ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  endforeach()
  # Each package's copyright file and changelog, made from LICENSE and CHANGELOG.md.
  foreach(package d88extract libdiskimage-dev)
    set(out ${PROJECT_BINARY_DIR}/debian/${package})
    add_custom_command(
      OUTPUT ${out}/copyright ${out}/changelog.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DPACKAGE=${package}
              "-DMAINTAINER=${D88_MAINTAINER}" -DOUTPUT=${out} -P
              ${PROJECT_SOURCE_DIR}/cmake/debian-files.cmake
      COMMAND gzip -9 -n -f ${out}/changelog
      DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/cmake/debian-files.cmake
      VERBATIM)
    list(APPEND debianFiles ${out}/copyright ${out}/changelog.gz)
  endforeach()
  add_custom_target(docs ALL DEPENDS ${manGz} ${debianFiles})
  install(FILES ${manGz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/debian/d88extract/copyright
                ${PROJECT_BINARY_DIR}/debian/d88extract/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/d88extract COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/debian/libdiskimage-dev/copyright
                ${PROJECT_BINARY_DIR}/debian/libdiskimage-dev/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libdiskimage-dev COMPONENT development)
  # The README and the licence itself go with an installation from the sources; a Debian
  # package carries the licence in its copyright file instead.
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/d88extract
          COMPONENT documentation)
endif()

install(TARGETS diskimage EXPORT diskimageTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT development)
install(FILES diskimage/disk_image.h diskimage/d88_format.h diskimage/disk_model.h
              diskimage/fdi_image.h diskimage/image_check.h diskimage/image_format.h
              diskimage/imd_image.h diskimage/memory_image.h diskimage/nfd_image.h
              diskimage/raw_image.h diskimage/real_images.h diskimage/sector_bytes.h
              diskimage/track_record.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/diskimage COMPONENT development)
set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/diskimage)
install(EXPORT diskimageTargets NAMESPACE diskimage:: DESTINATION ${packageDir}
        COMPONENT development)
configure_package_config_file(cmake/diskimageConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/diskimageConfig.cmake
                              INSTALL_DESTINATION ${packageDir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/diskimageConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/diskimageConfig.cmake
              ${PROJECT_BINARY_DIR}/diskimageConfigVersion.cmake DESTINATION ${packageDir}
        COMPONENT development)
# The pkg-config file names the installation's directories as plain paths: one found from the
# file's own place (${pcfiledir}/../..) would reach every compiler line unnormalised, and
# pkg-config would not know /usr/include for the system's own. The prefix is the one installed
# into, known only then (`cmake --install --prefix`, a package's), so the file is written at
# install time, straight into its place, from a template made now (two installations of one
# build at once each write their own). The build's diskimage.pc is the configured prefix's.
set(pcPrefix "@pcPrefix@")
configure_file(cmake/diskimage.pc.in ${PROJECT_BINARY_DIR}/diskimage.pc.in @ONLY)
set(pcPrefix ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_BINARY_DIR}/diskimage.pc.in ${PROJECT_BINARY_DIR}/diskimage.pc @ONLY)
install(CODE "set(pcPrefix \"\${CMAKE_INSTALL_PREFIX}\")
set(pcFile \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/diskimage.pc\")
message(STATUS \"Installing: \${pcFile}\")
configure_file(\"${PROJECT_BINARY_DIR}/diskimage.pc.in\" \"\${pcFile}\" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pcFile}\")"
        COMPONENT development)

set(CPACK_PACKAGE_NAME d88extract)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the d88extract authors")
# Each Debian package's synopsis is the first line of its own description (below); CPack puts
# the project's summary in front of those unless the summary is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "${D88_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME d88extract-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_COMPONENTS_ALL programs)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${D88_MAINTAINER}")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME d88extract)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
  set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
      "extract every file of a D88 floppy-disk image
d88extract copies every file of the first disk image in a D88 file into
the current directory, with a listing. d88info shows what a D88 file
holds, which of its files will come out whole, and whether it is sound.
d88cp copies files out of any image of the file, with name patterns, a
target directory, the disk's dates and UTF-8 names. d88conv converts
between D88 files and raw sector images, and joins, splits and relabels
D88 files. d88format, d88put, d88rm and d88mv make a blank disk and put,
remove and rename its files, each change worked out whole before the
image is replaced, or refused with the image left as it was.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdiskimage-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
      "reader library for D88 floppy-disk images
diskimage is a small C++17 library that reads the disk images of a D88
file: the images in a file, each image's disk name and media type,
sectors by their IDs, runs of sectors across tracks, and a track's sector
records; and an image held in memory, read and written sector by sector
and given back byte for byte, or made blank and formatted. This package
has its headers, its static library, a CMake package and a pkg-config
file.")
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6")
  endif()
endif()
include(CPack)
