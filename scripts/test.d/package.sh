#!/usr/bin/env bash
# Builds the Debian package from the build in build/, unpacks it into a scratch
# root, and checks what it holds: both programs, the desktop entry and the icon,
# Debian's Qt packages as dependencies, and an installed CLI that runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KALLOWEN_PACKAGE_BUILD:-build}  # ./test has built it by now
if [[ ! -f $build/CPackConfig.cmake ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null)
deb=$(ls "$scratch"/out/kallowen_*.deb)
echo "built $(basename "$deb")"

fail() {
  echo "package: $*" >&2
  exit 1
}
dpkg-deb --info "$deb" >"$scratch/info"
dpkg-deb --contents "$deb" >"$scratch/contents"
root=$scratch/root
dpkg -x "$deb" "$root"

[[ -x $root/usr/bin/kallowen-cli ]] || fail "no /usr/bin/kallowen-cli"
version=$("$root/usr/bin/kallowen-cli" --version) || fail "the installed kallowen-cli does not run"
[[ $version == "kallowen-cli "[0-9]* ]] || fail "unexpected version: $version"
echo "installed: $version"
grep -q 'Depends:.*libc6' "$scratch/info" || fail "no run-time dependencies"
grep -q 'Recommends:.*udisks2' "$scratch/info" || fail "does not recommend udisks2 (raw access without root)"

if [[ -x $build/ui/kallowen ]]; then
  [[ -x $root/usr/bin/kallowen ]] || fail "no /usr/bin/kallowen"
  [[ -f $root/usr/share/applications/kallowen.desktop ]] || fail "no desktop entry"
  [[ -f $root/usr/share/icons/hicolor/scalable/apps/kallowen.svg ]] || fail "no icon"
  grep -q '^Exec=kallowen$' "$root/usr/share/applications/kallowen.desktop" || fail "the desktop entry starts something else"
  for qt in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    grep -q "Depends:.*$qt" "$scratch/info" || fail "no dependency on $qt"
  done
  echo "window, desktop entry, icon and Qt dependencies present"
fi
