#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Raw access without root, end to end: a throwaway user who may open no disk
# node probes, writes and verifies a loop-device stick with kallowen-cli and
# with the window, through the system's disk service (UDisks2), as polkit
# allows or refuses; then polkitd and udisksd stop answering (SIGSTOP, then
# SIGCONT), and udisksd ends while a password is being asked.
#
# Starts whichever of the system bus, udevd, polkitd and udisksd is not running
# yet, and stops those (and only those) by their process ids, in reverse order.
# Removes every user, rule, loop device, udev record and service state folder
# it made, also when a check fails or the run is interrupted. Skips with the
# reason where it cannot run (not root, no loop devices).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KALLOWEN_UDISKS_BUILD:-build-test}  # ./test's
began=$(date +%s%N)

skip() {
  echo "udisks: skipped: $*"
  exit 0
}
[[ $(id -u) == 0 ]] || skip "not root: it starts system services, adds a user and attaches loop devices"
[[ -c /dev/loop-control ]] || skip "no loop devices (/dev/loop-control is missing)"
dbusd=dbus-daemon
udevd=/lib/systemd/systemd-udevd
polkitd=/usr/lib/polkit-1/polkitd
udisksd=/usr/libexec/udisks2/udisksd
for program in $dbusd $udevd $polkitd $udisksd busctl udevadm pkttyagent useradd chpasswd setpriv losetup script perl; do
  command -v "$program" >/dev/null || skip "$program is not installed (scripts/install-deps)"
done

if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null

# --- Undo: every step that makes something pushes what takes it away; they run
# last pushed first, on any exit.
undo=()
cleanup() {
  local i
  for ((i = ${#undo[@]} - 1; i >= 0; i--)); do eval "${undo[i]}" >/dev/null 2>&1 || true; done
  undo=()
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

failures=0
pass() { echo "  ok    $*"; }
fail() {
  echo "  FAIL  $*" >&2
  failures=$((failures + 1))
}
die() {
  echo "udisks: $*" >&2
  exit 1
}
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# wait_until SECONDS COMMAND...: polls until the command succeeds.
wait_until() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  shift
  until "$@" >/dev/null 2>&1; do
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.02
  done
}

scratch=$(mktemp -d /tmp/kallowen-udisks-XXXXXX)
chmod 0755 "$scratch"  # the throwaway user runs the programs and reads the image from here
undo+=("rm -rf '$scratch'")

# --- The services --------------------------------------------------------------

bus_name_owned() {
  [[ $(busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus NameHasOwner s "$1") == "b true" ]]
}
bus_answers() { busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetId; }
udev_answers() { udevadm control --ping; }
polkit_answers() { bus_name_owned org.freedesktop.PolicyKit1; }
udisks_answers() { bus_name_owned org.freedesktop.UDisks2; }

# remove_if_made PATH: on exit, removes PATH unless it is there now, before the
# service that makes it starts.
remove_if_made() { [[ -e $1 ]] || undo+=("rm -rf '$1'"); }

stop_pid() {
  kill -TERM "$1" 2>/dev/null || return 0
  wait_until 5 eval "! kill -0 $1" || kill -KILL "$1"
  wait "$1" 2>/dev/null || true
}

# start NAME READY COMMAND...: unless READY already answers, starts COMMAND in
# the background, pushes its stop, and waits until READY answers.
we_started=()
declare -A started_pid=()
start() {
  local name=$1 ready=$2
  shift 2
  if $ready >/dev/null 2>&1; then
    echo "  using the running $name"
    return
  fi
  "$@" >>"$scratch/$name.log" 2>&1 &
  local pid=$!
  undo+=("stop_pid $pid")
  we_started+=("$name")
  started_pid[$name]=$pid
  wait_until 10 $ready || die "$name did not come up: $(tail -n 5 "$scratch/$name.log")"
}

echo "udisks: services"
t=$(date +%s%N)
mkdir -p /run/dbus
remove_if_made /run/dbus/system_bus_socket
start "system bus" bus_answers $dbusd --system --nofork --nopidfile
remove_if_made /run/udev
start udevd udev_answers $udevd
start polkitd polkit_answers $polkitd --no-debug
remove_if_made /run/udisks2
remove_if_made /var/lib/udisks2
start udisksd udisks_answers $udisksd
echo "  up in $(ms_since "$t") ms (started: ${we_started[*]:-none})"

# --- The user, the stick, the system device ----------------------------------------

user=kallowen-e2e-$$
password=kallowen-$RANDOM-$RANDOM
useradd --system --user-group --no-create-home --home-dir "$scratch/home" --shell /usr/sbin/nologin "$user"
undo+=("userdel '$user'")
echo "$user:$password" | chpasswd
uid=$(id -u "$user")
gid=$(id -g "$user")
mkdir -m 0700 "$scratch/home" && chown "$uid:$gid" "$scratch/home"
install -m 0755 "$build/cli/kallowen-cli" "$scratch/kallowen-cli"
cli=$scratch/kallowen-cli

# as_user COMMAND...: as the throwaway user, with a clean environment, in its
# home: the sources may lie in a folder it cannot enter.
as_user() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    env -i -C "$scratch/home" PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$scratch/home" LANG=C.UTF-8 "$@"
}

stick_file=$scratch/stick.img
system_file=$scratch/system.img
# A 64 MiB stick: a FATX volume's first MiB, then zeros.
for file in "$stick_file" "$system_file"; do
  { printf 'FATX'; head -c $((1024 * 1024 - 4)) /dev/urandom; } >"$file"
  truncate -s 64M "$file"
done
# An empty 32 MB FATX volume, consistent for the check that ends `write --verify`:
# the header (signature, volume id, 32 sectors per cluster, root directory at
# cluster 1), a table whose first two entries are 0xFFF8 and 0xFFFF, the root
# directory's cluster (0xFF: no entries); then 1 MiB and a bit of random bytes
# in free clusters, so the tail is no run of one byte and ends off a sector.
image=$scratch/image.img
{
  printf 'FATX\x57\x4c\x41\x4b\x20\x00\x00\x00\x01\x00\x00\x00\x00\x00'
  head -c $((4096 - 18)) /dev/zero | tr '\0' '\377'
  printf '\xf8\xff\xff\xff'
  head -c $((4096 - 4)) /dev/zero
  head -c 16384 /dev/zero | tr '\0' '\377'
  head -c $((1024 * 1024 + 1234)) /dev/urandom
} >"$image"
chmod 0644 "$image"

# The stick is marked non-system, as UDisks2 marks a USB stick; the other loop
# device stays a system device, as UDisks2 marks every loop device by default.
remove_if_made /run/udev/rules.d
mkdir -p /run/udev/rules.d
rule=/run/udev/rules.d/61-kallowen-e2e-$$.rules
echo "SUBSYSTEM==\"block\", KERNEL==\"loop*\", ATTR{loop/backing_file}==\"$stick_file\", ENV{UDISKS_SYSTEM}=\"0\"" >"$rule"
undo+=("rm -f '$rule'; udevadm control --reload")
udevadm control --reload

# attach FILE: a loop device over FILE, in $device (no subshell: the undo must stay).
attach() {
  device=$(losetup --find --show "$1")
  undo+=("losetup -d '$device'")
  if [[ " ${we_started[*]:-} " == *" udevd "* ]]; then
    local major minor
    read -r major minor < <(stat -c '%t %T' "$device")
    undo+=("rm -f /run/udev/data/b$((16#$major)):$((16#$minor))")
  fi
}
attach "$stick_file"
stick=$device
attach "$system_file"
system_device=$device

udisks_property() {  # DEVICE PROPERTY: the Block property's value as busctl shows it
  local object
  object=$(busctl --system call org.freedesktop.UDisks2 /org/freedesktop/UDisks2/Manager \
    org.freedesktop.UDisks2.Manager ResolveDevice 'a{sv}a{sv}' 1 path s "$1" 0 | awk '{print $3}' | tr -d '"')
  busctl --system get-property org.freedesktop.UDisks2 "$object" org.freedesktop.UDisks2.Block "$2"
}
udisks_knows() { [[ $(udisks_property "$1" Size) == "t $((64 * 1024 * 1024))" && $(udisks_property "$1" HintSystem) == "b $2" ]]; }
wait_until 10 udisks_knows "$stick" false || die "UDisks2 does not show $stick as a non-system device"
wait_until 10 udisks_knows "$system_device" true || die "UDisks2 does not show $system_device"
echo "udisks: stick $stick (non-system), system device $system_device, user $user"

as_user test -r "$stick" && die "$user can read $stick itself: the test would prove nothing"
as_user test -r "$system_device" && die "$user can read $system_device itself"

# --- Checks ---------------------------------------------------------------------

# cli_run ARGS...: kallowen-cli as the user, no terminal; sets rc, out, err.
cli_run() {
  rc=0
  as_user "$cli" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || rc=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

# expect_cli WHAT EXIT TEXT ARGS...: the run exits EXIT and its output holds TEXT.
expect_cli() {
  local what=$1 exit=$2 text=$3
  shift 3
  cli_run "$@"
  if [[ $rc == "$exit" && "$out$err" == *"$text"* ]]; then
    pass "$what"
  else
    fail "$what: exit $rc (want $exit), output: $out$err (want: $text)"
  fi
}

snapshot() { cp --sparse=always "$1" "$scratch/before-$(basename "$1")"; }
expect_unchanged() {  # WHAT DEVICE: holds the bytes of its last snapshot
  if cmp -s "$scratch/before-$(basename "$2")" "$2"; then pass "$1"; else fail "$1: $2 changed"; fi
}

# The stick after a 64 MB write: the head, 4096 zero bytes, the image's tail,
# then what the stick held before.
expect_written() {
  local layout=$scratch/layout
  { head -c 8192 "$image"; head -c 4096 /dev/zero; tail -c +8193 "$image"; } >"$layout"
  local bytes
  bytes=$(stat -c %s "$layout")
  if cmp -s -n "$bytes" "$layout" "$stick" && cmp -s -i "$bytes" "$scratch/before-$(basename "$stick")" "$stick"; then
    pass "$1"
  else
    fail "$1: $stick does not hold the 64 MB layout followed by its old bytes"
  fi
}

polkit_rule=/etc/polkit-1/rules.d/49-kallowen-e2e-$$.rules
# set_polkit_rule RESULT: what polkit answers the user for both open actions
# (open-device-system included: the program, not polkit, keeps system devices out).
set_polkit_rule() {
  cat >"$polkit_rule" <<EOF
polkit.addRule(function(action, subject) {
  if ((action.id == "org.freedesktop.udisks2.open-device" ||
       action.id == "org.freedesktop.udisks2.open-device-system") && subject.user == "$user")
    return polkit.Result.$1;
});
EOF
}
undo+=("rm -f '$polkit_rule'")
# polkitd reloads its rules on its own, within about half a second.
probe_works() { cli_run probe "$stick" && [[ $rc == 0 ]]; }
probe_refused() { cli_run probe "$stick"; [[ $rc == 3 ]]; }

echo "udisks: no polkit rule for the user"
t=$(date +%s%N)
snapshot "$stick"
expect_cli "probe refused, the reason named" 3 "not authorised to open $stick (the system's disk service refused" probe "$stick"
expect_cli "write refused, the reason named" 3 "not authorised to open $stick (the system's disk service refused" \
  write "$image" "$stick" --capacity 64 --yes --verify
expect_unchanged "nothing written" "$stick"

# `drives` never asks, even on a terminal: it shows what it may read without.
rc=0
timeout 30 setpriv --reuid="$uid" --regid="$gid" --clear-groups env -i -C "$scratch/home" PATH=/usr/bin:/bin HOME="$scratch/home" \
  script -qefc "$cli drives" /dev/null </dev/null >"$scratch/out" 2>&1 || rc=$?
out=$(cat "$scratch/out")
stick_name=${stick#/dev/}
if [[ $rc == 0 && $out != *"Password:"* && $out != *AUTHENTICATING* && $(grep " $stick_name " <<<"$out") == *unreadable* ]]; then
  pass "drives on a terminal asks nothing, shows the stick unreadable"
else
  fail "drives on a terminal: exit $rc, output: $out"
fi
echo "  $(ms_since "$t") ms"

echo "udisks: a polkit rule lets the user open the device"
t=$(date +%s%N)
set_polkit_rule YES
wait_until 5 probe_works || fail "the rule did not take effect"
expect_cli "probe" 0 "$stick: FATX" probe "$stick"
cli_run geometry "$stick"
root_geometry=$("$cli" geometry "$stick" 2>&1 || true)
if [[ $rc == 0 && $out == "$root_geometry" ]]; then pass "geometry as root sees it"; else fail "geometry: exit $rc: $out$err"; fi
cli_run dump "$stick" "$scratch/home/dump.bin"
if [[ $rc == 0 ]] && cmp -s -n 131072 "$scratch/home/dump.bin" "$stick" && [[ $(stat -c %s "$scratch/home/dump.bin") == 131072 ]]; then
  pass "dump"
else
  fail "dump: exit $rc: $err"
fi
cli_run drives
if [[ $(grep " $stick_name " <<<"$out") == *"  FATX" ]]; then pass "drives reads the stick without asking"; else fail "drives: $out$err"; fi

snapshot "$stick"
expect_cli "write --verify" 0 "verified" write "$image" "$stick" --capacity 64 --yes --verify
expect_written "the stick holds exactly the layout"

# Another process holds the stick exclusively: the disk service's open must be
# exclusive too, so the write is refused.
snapshot "$stick"
perl -e 'use Fcntl; sysopen(my $f, $ARGV[0], O_RDONLY | O_EXCL) or die "$!\n"; print "held\n"; $| = 1; sleep 60' \
  "$stick" >"$scratch/held" &
holder=$!
undo+=("stop_pid $holder")
wait_until 5 grep -q held "$scratch/held" || fail "could not hold $stick exclusively"
{ printf 'FATX'; head -c 20000 /dev/urandom; } >"$scratch/other.img"
chmod 0644 "$scratch/other.img"
expect_cli "write while another process holds the stick: refused" 5 "in use" \
  write "$scratch/other.img" "$stick" --capacity 64 --yes
stop_pid $holder
expect_unchanged "nothing written while held" "$stick"

# A system device is never opened through the disk service, though polkit
# would allow it here.
snapshot "$system_device"
expect_cli "probe of a system device: refused" 3 "cannot open $system_device: Permission denied" probe "$system_device"
expect_cli "write onto a system device: refused" 3 "cannot open $system_device: Permission denied" \
  write "$image" "$system_device" --capacity 64 --yes --force
expect_unchanged "nothing written onto the system device" "$system_device"

# A memory unit's contents, as the user: format, put, get and rm through the
# disk service, each change ending with the volume check.
printf 'a save of its own\n' >"$scratch/notes.txt"
install -m 0644 -o "$uid" -g "$gid" "$scratch/notes.txt" "$scratch/home/notes.txt"
expect_cli "format as a memory unit" 0 "formatted $stick" format "$stick" --yes
expect_cli "put a file" 0 "consistent" put "$stick" "$scratch/home/notes.txt" / --yes
expect_cli "ls shows it" 0 "notes.txt" ls "$stick" -l
cli_run get "$stick" /notes.txt "$scratch/home/back.txt"
if [[ $rc == 0 ]] && cmp -s "$scratch/home/notes.txt" "$scratch/home/back.txt"; then pass "get reads it back"; else fail "get: exit $rc: $err"; fi
expect_cli "rm the file" 0 "consistent" rm "$stick" /notes.txt --yes
cli_run ls "$stick"
if [[ $rc == 0 && $out != *notes.txt* ]]; then pass "ls no longer shows it"; else fail "ls after rm: exit $rc: $out$err"; fi
# The unit as a folder, mounted by the user: the disk service opens the stick,
# fusermount3 mounts the folder, and a copy in reads back from the stick.
if [[ -c /dev/fuse ]] && command -v fusermount3 >/dev/null; then
  unit=$scratch/home/unit
  mkdir -m 0700 "$unit" && chown "$uid:$gid" "$unit"
  as_user "$cli" mount "$stick" "$unit" --foreground >"$scratch/mount.out" 2>&1 </dev/null &
  mounter=$!
  # A FUSE folder answers only the user who mounted it: root asks as that user.
  for _ in $(seq 100); do as_user mountpoint -q "$unit" && break; sleep 0.1; done
  if as_user mountpoint -q "$unit"; then
    pass "mount as the user"
    if as_user cp "$scratch/home/notes.txt" "$unit/again.txt" && as_user cmp -s "$scratch/home/notes.txt" "$unit/again.txt"; then
      pass "a file copied into the mounted folder reads back"
    else
      fail "copy into the mounted folder"
    fi
    expect_cli "unmount as the user" 0 "" unmount "$unit"
  else
    fail "mount as the user: $(cat "$scratch/mount.out")"
    fusermount3 -u -z "$unit" 2>/dev/null || true
  fi
  rc=0
  wait "$mounter" || rc=$?
  if [[ $rc == 0 ]] && grep -q consistent "$scratch/mount.out"; then pass "the mount ends with the volume check"; else fail "mount ended with exit $rc: $(cat "$scratch/mount.out")"; fi
  expect_cli "ls shows the file copied through the folder" 0 "again.txt" ls "$stick"
else
  echo "  skip  mount as the user: no /dev/fuse or no fusermount3 here"
fi
# Back to the 64 MB layout the window's tests below expect.
"$cli" write "$image" "$stick" --capacity 64 --yes >/dev/null || die "could not write the layout back"
echo "  $(ms_since "$t") ms"

# The window: its own tests, run as the user, probe the stick and write it.
window_tests=$build/tests/ui/qt/ui_tests
if grep -q '^KALLOWEN_BUILD_UI:BOOL=ON' "$build/CMakeCache.txt" && [[ ! -x $window_tests ]]; then
  fail "the window is built but its tests are not at $window_tests"
fi
if [[ -x $window_tests ]]; then
  echo "udisks: the window, as the user"
  t=$(date +%s%N)
  install -m 0755 "$window_tests" "$scratch/ui_tests"
  snapshot "$stick"
  rc=0
  as_user env KALLOWEN_E2E_STICK="$stick" KALLOWEN_E2E_IMAGE="$image" QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$scratch/home" "$scratch/ui_tests" --gtest_filter='DiskServiceWindow.*' \
    >"$scratch/out" 2>&1 || rc=$?
  if [[ $rc == 0 ]] && grep -q '\[  PASSED  \] 1 test' "$scratch/out"; then
    pass "probe shows \"Found FatX at Drive\", the write is accepted"
  else
    fail "the window's tests as the user: exit $rc: $(tail -n 20 "$scratch/out")"
  fi
  expect_written "the window's write holds exactly the layout"
  echo "  $(ms_since "$t") ms"
fi

# The terminal's agent: polkit wants the user's own password, and only a
# command on a terminal may ask for it.
echo "udisks: polkit asks for the user's password"
t=$(date +%s%N)
set_polkit_rule AUTH_SELF
wait_until 5 probe_refused || fail "the rule did not take effect"
expect_cli "without a terminal nobody is asked: refused" 3 \
  "not authorised to open $stick (the system's disk service refused: it wants a password" probe "$stick"

# in_terminal TYPED ARGS...: kallowen-cli as the user on a pseudo-terminal,
# typing TYPED once the agent asks for the password (or running $on_asked
# instead, where set); sets rc and out.
in_terminal() {
  local typed=$1
  shift
  local fifo=$scratch/typed
  rm -f "$fifo" && mkfifo -m 0600 "$fifo"
  rc=0
  : >"$scratch/out"
  setpriv --reuid="$uid" --regid="$gid" --clear-groups env -i -C "$scratch/home" PATH=/usr/bin:/bin HOME="$scratch/home" \
    script -qefc "$cli $*" /dev/null <"$fifo" >"$scratch/out" 2>&1 &
  local session=$!
  exec {keys}>"$fifo"
  if wait_until 20 grep -q 'Password:' "$scratch/out"; then
    if [[ -n ${on_asked:-} ]]; then eval "$on_asked"; else printf '%s\n' "$typed" >&$keys; fi
  fi
  wait_until 30 eval "! kill -0 $session" || kill -TERM $session
  exec {keys}>&-
  wait $session || rc=$?
  out=$(tr -d '\r' <"$scratch/out")
}
in_terminal "$password" probe "$stick"
if [[ $rc == 0 && $out == *"$stick: FATX"* ]]; then pass "on a terminal the agent asks; the right password opens"; else fail "right password: exit $rc: $out"; fi
in_terminal "not-$password" probe "$stick"
if [[ $rc == 3 && $out == *"not authorised to open $stick (the system's disk service refused)"* ]]; then
  pass "a wrong password: refused, the reason named"
else
  fail "wrong password: exit $rc: $out"
fi
echo "  $(ms_since "$t") ms"

# --- A disk service that does not answer ---------------------------------------
# A call that cannot ask anyone waits a few seconds, not the ten minutes kept
# for a person typing a password; `drives` waits that long once in all.

bus_pid() {  # NAME: the process that owns the bus name
  busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    GetConnectionUnixProcessID s "$1" | awk '{print $2}'
}

# silent_checks WHO: probe and drives as the user while WHO does not answer,
# each timed.
silent_checks() {
  local started
  started=$(date +%s%N)
  expect_cli "probe while $1 is stopped: no answer, said so" 3 \
    "$stick: the disk service did not answer within 5 s" probe "$stick"
  echo "        probe took $(ms_since "$started") ms"
  started=$(date +%s%N)
  cli_run drives
  local took
  took=$(ms_since "$started")
  if [[ $rc == 0 && $(grep " $stick_name " <<<"$out") == *"unreadable (the disk service did not answer within 5 s)"* ]]; then
    pass "drives while $1 is stopped: the stick unreadable, the reason named"
  else
    fail "drives while $1 is stopped: exit $rc: $out$err"
  fi
  echo "        drives took $took ms ($(wc -l <<<"$out") drives)"
}

echo "udisks: polkitd stopped"
t=$(date +%s%N)
set_polkit_rule YES
wait_until 5 probe_works || fail "the rule did not take effect"
polkit_pid=$(bus_pid org.freedesktop.PolicyKit1)
kill -STOP "$polkit_pid"
undo+=("kill -CONT $polkit_pid")
silent_checks polkitd
kill -CONT "$polkit_pid"
if wait_until 30 probe_works; then pass "polkitd resumed: probe works again"; else fail "after polkitd resumed: $out$err"; fi
echo "  $(ms_since "$t") ms"

echo "udisks: udisksd stopped"
t=$(date +%s%N)
udisks_pid=$(bus_pid org.freedesktop.UDisks2)
kill -STOP "$udisks_pid"
undo+=("kill -CONT $udisks_pid")
silent_checks udisksd
kill -CONT "$udisks_pid"
if wait_until 30 probe_works; then pass "udisksd resumed: probe works again"; else fail "after udisksd resumed: $out$err"; fi
echo "  $(ms_since "$t") ms"

echo "udisks: udisksd ends while a password is asked"
if [[ -n ${started_pid[udisksd]:-} ]]; then
  t=$(date +%s%N)
  set_polkit_rule AUTH_SELF
  wait_until 5 probe_refused || fail "the rule did not take effect"
  on_asked="stop_pid ${started_pid[udisksd]}"
  in_terminal "" probe "$stick"
  on_asked=
  if [[ $rc == 3 && $out == *"$stick: the disk service went away before it answered"* ]]; then
    pass "the disk service went away: said so"
  else
    fail "udisksd ended while asking: exit $rc: $out"
  fi
  echo "        $(ms_since "$t") ms"
  start udisksd udisks_answers $udisksd
  wait_until 10 udisks_knows "$stick" false || fail "UDisks2 does not show $stick again after its restart"
else
  echo "  skipped: udisksd was running before this stage, and it is not this stage's to end"
fi

cleanup
echo "udisks: $failures failed; the whole run took $(ms_since "$began") ms"
((failures == 0))
