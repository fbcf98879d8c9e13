#!/usr/bin/env bash
# Cross-builds for 32- and 64-bit Windows with mingw-w64 and runs the 64-bit
# tests under Wine, on drive letters given to loop devices and folders. The
# 32-bit programs are built only: hosts without 32-bit support cannot run them.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
wine64=/usr/lib/wine/wine64

# No window: Debian has no Qt for Windows.
for target in win32:i686 win64:x86_64; do
  build=build-${target%%:*}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALLOWEN_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-${target##*:}.cmake" -DKALLOWEN_BUILD_UI=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
done

source tests/windows/wine_drives.sh
trap wine_drives_down EXIT
wine_drives_up cmake/toolchains/wine-emulator.sh "$wine64" "$PWD/build-win64/wineprefix"
ctest --test-dir build-win64 --output-on-failure -j "$jobs"
