#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man page and the bash completion of kallowen-cli against the program:
# every command that `kallowen-cli --help` lists has a section in the man page
# with its options, and the completion offers every command, a command's
# options, the capacities and the drive letters of `kallowen-cli drives`.
# Usage: commands_covered_test.sh KALLOWEN_CLI MAN_DIR COMPLETION
set -euo pipefail
cli=$1 man_dir=$2 completion=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mapfile -t commands < <("$cli" --help | awk '/^[^ ]/ { inside = ($0 == "Subcommands:"); next } inside && /^  [^ ]/ { print $1 }')
[[ ${#commands[@]} -ge 7 ]] || fail "read only ${#commands[@]} commands from --help: ${commands[*]}"

# --- The man pages, as help2man made them at build time.
page=$man_dir/kallowen-cli.1.gz
if [[ ! -f $page ]]; then
  fail "no $page (is help2man installed? scripts/packages/test.txt lists it)"
else
  text=$(zcat "$page")
  for command in "${commands[@]}"; do
    grep -qx "\.SS $command" <<<"$text" || fail "the man page has no section for \"$command\""
    while read -r option; do
      section=$(awk -v start=".SS $command" '$0 == start { on = 1; next } /^\.S[SH] / { on = 0 } on' <<<"$text")
      grep -qF -- "$option" <<<"$section" || fail "the man page's \"$command\" does not show $option"
    done < <("$cli" "$command" --help | awk '/^[^ ]/ { inside = ($0 == "Options:"); next } inside && /^  -/ { print $1 }')
  done
  grep -q '^\.SH "\?EXIT CODES\|Exit codes' <<<"$text" || fail "the man page has no exit codes"
  [[ $(grep -c 'Exit codes:' <<<"$text") -eq 1 ]] || fail "the man page shows the whole exit-code table more than once"
fi
[[ -f $man_dir/kallowen.1.gz ]] || fail "no man page for the window ($man_dir/kallowen.1.gz)"

# --- The completion, sourced into this shell and asked as bash would ask it.
# Drives come and go while it is asked (other programs attach and detach loop
# devices), so the completion is given the program through a stand-in that
# passes every call on, except `drives`: that one answers with a single list
# the real `kallowen-cli drives` printed, the list the letters are checked against.
stand_in=$(mktemp -d)
trap 'rm -rf "$stand_in"' EXIT
"$cli" drives >"$stand_in/drives"
cat >"$stand_in/kallowen-cli" <<SCRIPT
#!/usr/bin/env bash
if [[ \$# -eq 1 && \$1 == drives ]]; then exec cat "$stand_in/drives"; fi
exec "$cli" "\$@"
SCRIPT
chmod +x "$stand_in/kallowen-cli"
# shellcheck source=/dev/null
source "$completion"
complete_line() {  # complete_line WORD... : the words of a line, the last one being completed
  COMP_WORDS=("$stand_in/kallowen-cli" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _kallowen_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
offered=$(complete_line "")
for command in "${commands[@]}"; do
  grep -qx "$command" <<<"$offered" || fail "the completion does not offer \"$command\""
done
[[ $(complete_line "-") == *"--version"* ]] || fail "the completion does not offer --version"
for option in --capacity --verify --yes --force --help; do
  grep -qx -- "$option" <<<"$(complete_line write --)" || fail "the completion does not offer write $option"
done
[[ $(complete_line convert in.img out.img --capacity "" | tr '\n' ' ') == "128 256 32 64 " ]] ||
  fail "convert --capacity offers: $(complete_line convert in.img out.img --capacity "" | tr '\n' ' ')"
grep -qx auto <<<"$(complete_line write in.img --capacity "")" || fail "write --capacity does not offer auto"
while read -r letter; do
  for command in probe ls; do  # a DRIVE operand, a UNIT operand
    grep -qx "$letter" <<<"$(complete_line "$command" "")" || fail "$command does not offer the drive letter $letter"
  done
done < <(sed -n 's/^\([a-zA-Z]\):.*/\1/p' "$stand_in/drives")

[[ $failures -eq 0 ]] || exit 1
echo "man page and completion cover: ${commands[*]}"
