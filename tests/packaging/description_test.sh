#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What people read before they run anything says what the programs do, in the
# words they search for: the first line of `kallowen-cli --help` (the man
# page's too), the window's --help, the desktop entry and the package's
# description each name memory units, saves, format, import, export and check.
# Usage: description_test.sh KALLOWEN_CLI DESKTOP_ENTRY CPACK_CONFIG [KALLOWEN]
set -euo pipefail
cli=$1 desktop=$2 cpack_config=$3 window=${4:-}
failures=0
words=("memory unit" save format import export check)

# expect WHERE TEXT: TEXT names every word, whatever the case.
expect() {
  local where=$1 text=$2 word
  [[ -n $text ]] || { echo "FAIL: $where is empty" >&2; failures=$((failures + 1)); return; }
  for word in "${words[@]}"; do
    if ! grep -qiF -- "$word" <<<"$text"; then
      echo "FAIL: $where does not say \"$word\": $text" >&2
      failures=$((failures + 1))
    fi
  done
}

expect "kallowen-cli --help, its first line" "$("$cli" --help | head -n 1)"
expect "the desktop entry's Comment" "$(sed -n 's/^Comment=//p' "$desktop")"
expect "the desktop entry's Keywords" "$(sed -n 's/^Keywords=//p' "$desktop")"
grep -qi '^GenericName=.*memory unit' "$desktop" || { echo "FAIL: GenericName is no memory-unit tool" >&2; failures=$((failures + 1)); }
expect "the package's description" "$(sed -n '/^set(CPACK_DEBIAN_PACKAGE_DESCRIPTION /,/")$/p' "$cpack_config")"
if [[ -n $window ]]; then
  expect "kallowen --help" "$("$window" --help)"
fi

[[ $failures -eq 0 ]] || exit 1
echo "every description names: ${words[*]}"
