#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./run started by a user who is not root, on a machine where a package it
# needs is missing: it names the one apt-get line to run as root, exits
# non-zero, installs nothing and builds nothing; and over a build/ that root
# wrote into, it says how to give it back and builds nothing. The copy of ./run, the package
# installer and the list lives in a scratch folder, its list naming a package
# that is not installed; a throwaway user runs it. Skips where it is not root
# (it adds that user).
set -euo pipefail
cd "$(dirname "$0")/../.."

skip() {
  echo "run-as-user: skipped: $*"
  exit 0
}
fail() {
  echo "run-as-user: $*" >&2
  exit 1
}
[[ $(id -u) == 0 ]] || skip "not root: it adds a throwaway user"
absent=hello  # a small Debian package that nothing here needs
[[ $(dpkg-query -W -f='${Status}' "$absent" 2>/dev/null || true) != "install ok installed" ]] ||
  skip "$absent is installed here, so no package is missing"

user=kallowen-run-$$
scratch=$(mktemp -d)
cleanup() {
  userdel "$user" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
useradd --no-create-home --home-dir "$scratch" --shell /bin/bash "$user"

tree=$scratch/tree
mkdir -p "$tree/scripts/packages"
cp run "$tree/"
cp scripts/install-deps "$tree/scripts/"
{ cat scripts/packages/run.txt; echo "$absent"; } >"$tree/scripts/packages/run.txt"
chown -R "$user:" "$scratch"

status=0
setpriv --reuid="$user" --regid="$user" --init-groups \
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch" "$tree/run" >"$scratch/out" 2>&1 || status=$?
output=$(cat "$scratch/out")

[[ $status -ne 0 ]] || fail "./run went on with $absent missing:"$'\n'"$output"
[[ $status -ne 127 ]] || fail "./run stopped on a missing command:"$'\n'"$output"
grep -qx "  apt-get install $absent" "$scratch/out" || fail "./run does not name the line 'apt-get install $absent':"$'\n'"$output"
[[ $(dpkg-query -W -f='${Status}' "$absent" 2>/dev/null || true) != "install ok installed" ]] ||
  fail "./run installed $absent as a user"
[[ ! -e $tree/build ]] || fail "./run built with a package missing"
echo "a user without root is told: $(grep 'apt-get' "$scratch/out" | sed 's/^ *//') (exit $status)"

# Every package there, but build/ written into by root (a sudo ./run, an older
# ./test): ./run says how to give it back and builds nothing.
cp scripts/packages/run.txt "$tree/scripts/packages/run.txt"
mkdir "$tree/build"
chown "$user:" "$tree/build"
touch "$tree/build/.ninja_log"  # root's
status=0
setpriv --reuid="$user" --regid="$user" --init-groups \
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch" "$tree/run" >"$scratch/out" 2>&1 || status=$?
output=$(cat "$scratch/out")
[[ $status -eq 1 ]] || fail "./run over root's build/ ended with $status:"$'\n'"$output"
grep -qF "sudo chown -R $user: build" "$scratch/out" || fail "./run does not say how to get build/ back:"$'\n'"$output"
[[ ! -e $tree/build/CMakeCache.txt ]] || fail "./run built in root's build/"
echo "a user whose build/ root wrote into is told: $(grep 'chown' "$scratch/out" | sed 's/^ *//')"
