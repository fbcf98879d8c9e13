#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build in build-test/ (./test's), unpacks it into a scratch
# root, and checks what it holds: both programs, the desktop entry and the icon,
# Debian's Qt packages as dependencies, an installed CLI that runs, the man
# pages, completion, copyright and changelog, and what lintian and
# desktop-file-validate say (an error or a warning fails).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KALLOWEN_PACKAGE_BUILD:-build-test}  # ./test has built it by now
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
grep -q 'Depends:.*libblkid1' "$scratch/info" || fail "no dependency on libblkid1 (format's identification of a medium)"
grep -q 'Recommends:.*udisks2' "$scratch/info" || fail "does not recommend udisks2 (raw access without root)"
grep -q "Recommends:.*bash-completion" "$scratch/info" || fail "does not recommend bash-completion (which loads the completion)"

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

# What Debian's own checks say: no error and no warning from lintian (its
# informational tags are listed, not failed on), a valid desktop entry.
for page in kallowen-cli kallowen; do
  [[ -f $root/usr/share/man/man1/$page.1.gz ]] || fail "no man page for $page"
done
[[ -f $root/usr/share/bash-completion/completions/kallowen-cli ]] || fail "no bash completion for kallowen-cli"
[[ -f $root/usr/share/doc/kallowen/copyright && -f $root/usr/share/doc/kallowen/changelog.gz ]] ||
  fail "no copyright or changelog.gz in /usr/share/doc/kallowen"
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$root/usr/share/doc/kallowen/changelog.gz" | head -1) == "kallowen ($version) "* ]] ||
  fail "the changelog's latest entry is not $version"
if [[ -f $root/usr/share/applications/kallowen.desktop ]]; then
  desktop-file-validate "$root/usr/share/applications/kallowen.desktop" || fail "desktop-file-validate refuses the desktop entry"
fi
lintian --info --display-info "$deb" >"$scratch/lintian" 2>&1 || true
if grep -E '^[EW]: ' "$scratch/lintian"; then
  fail "lintian finds errors or warnings (above)"
fi
echo "lintian: $(grep -cE '^[IP]: ' "$scratch/lintian" || true) informational tags, no errors or warnings"
sed -n 's/^\([IP]: .*\)/  \1/p' "$scratch/lintian"
