#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine for CTest:
#   wine-emulator.sh WINE64 PREFIX PROGRAM [ARGUMENTS...]
# CTest waits until every process that holds a test's output has ended. Wine's
# service processes outlive the program, so they are started here, once per
# server, with their output on /dev/null; the server stays until `wineserver -k`.
set -euo pipefail
wine64=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offers to install .NET or a browser engine
wineserver=$(dirname "$wine64")/wineserver

mkdir -p "$WINEPREFIX"
{
  flock 9
  # Exit status 2: a server already runs for this prefix.
  if "$wineserver" -p </dev/null >/dev/null 2>&1 9>&-; then
    "$wine64" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
} 9>"$WINEPREFIX/.emulator-lock"
exec "$wine64" "$@"
