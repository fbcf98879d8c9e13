# SPDX-License-Identifier: GPL-3.0-or-later
# Installation of the desktop pieces, the documentation and the packages: the
# Debian package on Linux, a zip per architecture on Windows. The programs'
# own install rules live beside them (cli/, ui/). `cpack` leaves the packages
# in the build folder's packages/.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME kallowen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One zip per architecture: both programs, a README for Windows users and the
  # license at its top, with Windows line ends so Notepad shows them.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt COPYONLY)
  file(READ ${PROJECT_BINARY_DIR}/LICENSE.txt _license)
  string(REPLACE "\n" "\r\n" _license "${_license}")
  file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${_license}")
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  include(CPack)  # kallowen-VERSION-win32.zip or -win64.zip
  return()
endif()

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/kallowen)
if(TARGET kallowen)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kallowen.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kallowen.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
if(TARGET kallowen-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kallowen-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kallowen-cli)
endif()

# The copyright in Debian's machine-readable format, and the changelog
# compressed as Debian wants it (highest level, no timestamp).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${_doc})
set(_changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(kallowen_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${_doc})

# Man pages from the programs' own --help (help2man), made with the programs.
find_program(KALLOWEN_HELP2MAN help2man)
set(_man_pages)
function(kallowen_man_page target name)
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  set(include ${PROJECT_SOURCE_DIR}/packaging/man/${target}.h2m)  # sections help2man cannot read from --help
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DHELP2MAN=${KALLOWEN_HELP2MAN}
            -DNAME=${name} -DOUTPUT=${page} -DINCLUDE=${include} ${ARGN}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${target} ${include} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
if(NOT KALLOWEN_HELP2MAN)
  message(STATUS "help2man not found: no man pages (scripts/packages/test.txt lists it)")
else()
  if(TARGET kallowen-cli)
    kallowen_man_page(kallowen-cli "manage FATX memory units and their saves from the command line" -DCOMMANDS=ON)
  endif()
  if(TARGET kallowen)
    kallowen_man_page(kallowen "manage FATX memory units and their saves in a window")
  endif()
endif()

# Debian strips with --remove-section=.comment too (the compiler's name and
# version), which CPack's strip keeps.
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program kallowen kallowen-cli)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${file}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "Kallowen developers <kallowen@example.org>")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[manage FATX memory units and their saves on USB sticks
Kallowen works on the FATX memory unit of a USB stick or of an image file:
it formats a blank memory unit, lists what it holds by game and save name,
copies files and folders in and out (ls, get, put, mkdir, rm), imports and
exports saves as ZIP archives, and checks the volume and repairs what an
interrupted write left behind.

It also takes the raw image of a 32 MB FATX volume and writes it out in the
expanded layout for a 32, 64, 128 or 256 MB stick, either as an image file
or straight onto the stick, and tells whether a drive carries a FATX volume
and what its geometry is.

The package holds the window (kallowen), with a saves window for import,
export, delete and format, and a command-line companion for scripts
(kallowen-cli). Sticks can be opened without root through the system's
disk service (UDisks2) where polkit allows it.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps reads the libraries the programs link from the binaries:
# libqt6core6, libqt6gui6 and libqt6widgets6, and the C and C++ run-times.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A user without the right to a stick's node gets it from the system's disk
# service, which polkit lets through (polkitd also brings the terminal's agent);
# bash-completion loads the completion installed for kallowen-cli; fuse3 brings
# fusermount3, which `kallowen-cli mount` and `unmount` need.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, polkitd, bash-completion, fuse3")
if(TARGET kallowen)
  # Named by hand: Qt loads its platform plugins at run time, so no binary links them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins (>= 6.4)")
endif()
include(CPack)
