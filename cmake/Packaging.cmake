# Installation of the desktop pieces and the Debian package. The programs'
# own install rules live beside them (cli/, ui/).
include(GNUInstallDirs)

if(WIN32)
  # One zip per architecture: both programs and the README at its top.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME kallowen)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_STRIP_FILES ON)
  include(CPack)  # kallowen-VERSION-win32.zip or -win64.zip
  return()
endif()

if(TARGET kallowen)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kallowen.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kallowen.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kallowen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kallowen developers <kallowen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepares USB memory sticks with a FATX file system")
set(CPACK_PACKAGE_DESCRIPTION
    "Expands the raw image of a 32 MB FATX volume for 64, 128 and 256 MB sticks, tells whether a drive carries FATX, shows its geometry and writes the image onto the stick. Ships the window (kallowen) and a command-line companion (kallowen-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps reads the libraries the programs link from the binaries:
# libqt6core6, libqt6gui6 and libqt6widgets6, and the C and C++ run-times.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A user without the right to a stick's node gets it from the system's disk
# service, which polkit lets through (polkitd also brings the terminal's agent).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, polkitd")
if(TARGET kallowen)
  # Named by hand: Qt loads its platform plugins at run time, so no binary links them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins (>= 6.4)")
endif()
include(CPack)
