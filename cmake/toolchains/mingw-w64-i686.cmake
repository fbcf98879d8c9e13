# SPDX-License-Identifier: GPL-3.0-or-later
# 32-bit Windows: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
# No emulator: hosts without 32-bit support cannot run these programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KALLOWEN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
