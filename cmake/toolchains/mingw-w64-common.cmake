# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the mingw-w64 toolchain files; they set KALLOWEN_MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KALLOWEN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALLOWEN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KALLOWEN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KALLOWEN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes (and winpthreads): the programs ship without DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs are listed when CTest runs, not right after linking: the build
# host need not be able to run what it builds.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# CLI11 is header-only: the host's copy serves the target too, from a folder
# of its own, so that nothing else of the host's /usr/include is seen. A
# config of the build's own lets find_package(CLI11 CONFIG) find it there
# (the host's config would hand out all of /usr/include).
if(EXISTS /usr/include/CLI/CLI.hpp AND NOT EXISTS ${CMAKE_BINARY_DIR}/host-headers/CLI)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers)
  file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/host-headers/CLI SYMBOLIC)
endif()
if(EXISTS ${CMAKE_BINARY_DIR}/host-headers/CLI AND NOT EXISTS ${CMAKE_BINARY_DIR}/host-cli11/CLI11Config.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/host-cli11/CLI11Config.cmake
       "if(NOT TARGET CLI11::CLI11)\n"
       "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
       "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${CMAKE_BINARY_DIR}/host-headers\")\n"
       "endif()\n")
endif()
if(EXISTS ${CMAKE_BINARY_DIR}/host-cli11/CLI11Config.cmake AND NOT CLI11_DIR)
  set(CLI11_DIR ${CMAKE_BINARY_DIR}/host-cli11 CACHE PATH "CLI11 for the target: the host's headers" FORCE)
endif()
