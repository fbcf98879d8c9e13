# SPDX-License-Identifier: GPL-3.0-or-later
# GoogleTest for the Windows builds, compiled from the sources Debian ships
# with libgtest-dev, for the target and with the target's static runtime.
set(KALLOWEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KALLOWEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(_gtest_target gtest gtest_main gmock gmock_main)
  if(TARGET ${_gtest_target} AND NOT TARGET GTest::${_gtest_target})
    add_library(GTest::${_gtest_target} ALIAS ${_gtest_target})
  endif()
endforeach()
