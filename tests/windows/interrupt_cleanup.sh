#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+C during a save removes the temporary file on Windows too, through the
# console control handler, and ends the program as an unhandled Ctrl+C does.
# Wine turns a SIGINT to a program into the console's CTRL_C_EVENT, which is
# what pressing Ctrl+C in a console sends.
#   interrupt_cleanup.sh EMULATOR WINE64 PREFIX HOLD_TEMPORARY_EXE
set -euo pipefail
emulator=$1 wine64=$2 prefix=$3 program=$4
folder=$(mktemp -d)
child=
trap '[[ -n $child ]] && kill -KILL "$child" 2>/dev/null; rm -rf "$folder"' EXIT
fail() {
  echo "interrupt_cleanup: $*" >&2
  exit 1
}

# The name kallowen_hold_temporary gives its file: outside the ANSI code page.
temporary=$folder/.εικόνα.img.0123.tmp
"$emulator" "$wine64" "$prefix" "$program" "Z:${folder//\//\\}" >"$folder/out" 2>&1 &
child=$!
for _ in $(seq 300); do
  grep -q ready "$folder/out" 2>/dev/null && break
  kill -0 "$child" 2>/dev/null || fail "the save ended before it was interrupted: $(cat "$folder/out")"
  sleep 0.1
done
grep -q ready "$folder/out" || fail "the save did not start"
[[ -f $temporary ]] || fail "no temporary file while saving: $(ls -A "$folder")"

kill -INT "$child"
status=0
wait "$child" || status=$?
child=
# Windows ends the program with STATUS_CONTROL_C_EXIT, Wine with 0; 5 is the
# program's own "never interrupted".
[[ $status -ne 5 ]] || fail "Ctrl+C did not end the program"
[[ ! -e $temporary ]] || fail "the temporary file is still there"
echo "interrupt_cleanup: Ctrl+C removed the temporary file"
