#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds for 32- and 64-bit Windows with mingw-w64: the window on the
# Windows API (kallowen.exe) and kallowen-cli.exe. Checks that the programs are
# PE files of the right kind importing only Windows' own DLLs, makes the zip of
# each architecture and checks what is inside, then runs the 64-bit tests under
# Wine on a virtual display, with drive letters given to loop devices and
# folders. The 32-bit programs are built only: hosts without 32-bit support
# cannot run them.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
wine64=/usr/lib/wine/wine64
emulator=cmake/toolchains/wine-emulator.sh
version=$(sed -n 's/^project(Kallowen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

fail() {
  echo "windows: $*" >&2
  exit 1
}

# Windows' own DLLs: nothing that would have to ship beside the programs.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|msvcrt)\.dll$'

# check_program FILE gui|console i686|x86_64
check_program() {
  local file=$1 kind=$2 arch=$3 header dll
  [[ -f $file ]] || fail "$file was not built"
  local -A machine=([i686]="PE32 executable ($kind) Intel 80386" [x86_64]="PE32+ executable ($kind) x86-64")
  file -b "$file" | grep -qF "${machine[$arch]}" || fail "$file: $(file -b "$file"), not ${machine[$arch]}"
  header=$("$arch-w64-mingw32-objdump" -p "$file")
  while read -r dll; do
    [[ ${dll,,} =~ $system_dlls ]] || fail "$file imports $dll, which is not part of Windows"
  done < <(awk '/DLL Name:/ {print $3}' <<<"$header")
  # The manifest is embedded as text: paths past MAX_PATH must be allowed.
  grep -qa '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$file" ||
    fail "$file does not declare longPathAware in its manifest"
}

# check_zip BUILD win32|win64 i686|x86_64: the zip holds both programs, the
# README for Windows users and the license, both texts with Windows line ends.
check_zip() {
  local build=$1 system=$2 arch=$3 scratch zip top
  scratch=$(mktemp -d)
  (cd "$build" && cpack -G ZIP -B "$scratch" >/dev/null)
  zip=$scratch/kallowen-$version-$system.zip
  [[ -f $zip ]] || fail "no $(basename "$zip"): $(ls "$scratch")"
  top=kallowen-$version-$system
  local expected="$top/LICENSE.txt
$top/README.txt
$top/kallowen-cli.exe
$top/kallowen.exe"
  local listed
  listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  [[ $listed == "$expected" ]] || fail "$(basename "$zip") holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
  unzip -q "$zip" -d "$scratch/unpacked"
  check_program "$scratch/unpacked/$top/kallowen.exe" GUI "$arch"
  check_program "$scratch/unpacked/$top/kallowen-cli.exe" console "$arch"
  local text
  for text in README.txt LICENSE.txt; do
    grep -q $'[^\r]$' "$scratch/unpacked/$top/$text" && fail "$text in the zip has lines without a CR"
  done
  grep -q 'GNU GENERAL PUBLIC LICENSE' "$scratch/unpacked/$top/LICENSE.txt" ||
    fail "LICENSE.txt is not the GPL"
  # For a Windows user: both programs run as administrator, no Linux steps, no
  # pictures that are not in the zip.
  local readme=$scratch/unpacked/$top/README.txt
  grep -q "Run as administrator" "$readme" || fail "README.txt does not say how to open a prompt as administrator"
  grep -qi 'kallowen-cli.*administrator\|administrator.*kallowen-cli' <(tr -d '\r' <"$readme" | tr '\n' ' ') ||
    fail "README.txt does not tie kallowen-cli to administrator rights"
  grep -qE '\./run|apt-get|\.png|docs/' "$readme" && fail "README.txt speaks of Linux steps or pictures not in the zip"
  mkdir -p "$build/packages"
  cp "$zip" "$build/packages/"
  echo "built $(basename "$zip"): kallowen.exe, kallowen-cli.exe, README.txt, LICENSE.txt"
  rm -rf "$scratch"
}

for target in win32:i686 win64:x86_64; do
  build=build-${target%%:*}
  arch=${target##*:}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALLOWEN_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-$arch.cmake" -DKALLOWEN_BUILD_UI=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  check_program "$build/ui/win32/kallowen.exe" GUI "$arch"
  check_program "$build/cli/kallowen-cli.exe" console "$arch"
  check_zip "$build" "${target%%:*}" "$arch"
done

# A virtual display for the window's tests, on a display number Xvfb picks.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
source tests/windows/wine_drives.sh
trap 'wine_drives_down; kill "$xvfb" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[[ -s $display_file ]] || fail "Xvfb gave no display"
export DISPLAY=:$(head -n1 "$display_file")

prefix=$PWD/build-win64/wineprefix
wine_drives_up "$emulator" "$wine64" "$prefix"
# Windows Wine draws itself, frame included: hiding one then waits for no
# window manager (there is none on the virtual display).
"$emulator" "$wine64" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
# A program Wine fails to start, or loses before it writes a word, is not the
# program's fault; each failing test runs once more, and one that fails twice fails.
ctest --test-dir build-win64 --output-on-failure -j "$jobs" --repeat until-pass:2
