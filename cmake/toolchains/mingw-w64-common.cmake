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
# of its own, so that nothing else of the host's /usr/include is seen.
if(EXISTS /usr/include/CLI/CLI.hpp AND NOT EXISTS ${CMAKE_BINARY_DIR}/host-headers/CLI)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers)
  file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/host-headers/CLI SYMBOLIC)
endif()
if(EXISTS ${CMAKE_BINARY_DIR}/host-headers/CLI AND NOT CLI11_INCLUDE_DIR)
  set(CLI11_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-headers CACHE PATH "CLI11 headers" FORCE)
endif()
