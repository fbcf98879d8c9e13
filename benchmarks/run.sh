#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The benchmarks behind ./bench. Every row times Kallowen and its yardstick on
# the same inputs, interleaved run by run, and reports medians and ratios as a
# Markdown table on standard output (progress goes to standard error).
#
#   BENCH_RUNS  timed runs of each command (default 7), after one warm-up run
#   BENCH_DIR   where the scratch files go (default /var/tmp: a disk, so that
#               fsync costs what it costs on a disk)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-7}
build=$root/build-bench
cli=$build/cli/kallowen-cli
window=$build/ui/kallowen
tools=$build/tools
measure=$tools/kallowen-measure

say() { echo "bench: $*" >&2; }

say "building (Release) in build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
cmake -S "$root/benchmarks" -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tools" -j "$(nproc)" >/dev/null

work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/kallowen-bench.XXXXXX")
loop=
mnt=
cleanup() {
  if [[ -n $mnt ]] && mountpoint -q "$mnt"; then "$cli" unmount "$mnt" || fusermount3 -u -z "$mnt" || true; fi
  if [[ -n $loop ]]; then losetup -d "$loop" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- inputs -------------------------------------------------------------------
image=$work/image-32mb.img
expanded=$work/expanded-256mb.img
out=$work/out.img
head -c $((32 << 20)) /dev/urandom >"$image"
printf 'FATX' | dd of="$image" conv=notrunc status=none
"$cli" convert "$image" "$expanded" --capacity 256
image_bytes=$(stat -c %s "$image")

# --- measuring ----------------------------------------------------------------
# timed NAME CMD...: one run of CMD; its seconds and peak KiB go to NAME's file.
timed() {
  local name=$1
  shift
  "$measure" --timeout 600 -- "$@" >>"$work/$name.times"
}
median() { sort -n "$work/$1.times" | awk '{t[NR] = $1} END {print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2)}'; }
peak_kib() { awk 'peak < $2 {peak = $2} END {print peak}' "$work/$1.times"; }

# Each command goes through `bash -c`, as the pipeline must, so every one pays
# the same shell start. Every output is fsynced: convert flushes its temporary
# file before renaming it, so cp and the pipeline are followed by `sync FILE`.
convert_cmd=(bash -c '"$0" convert "$1" "$2" --capacity 256' "$cli" "$image" "$out")
cp_cmd=(bash -c 'cp "$0" "$1" && sync "$1"' "$expanded" "$out")
# cp (and cat) copy inside the kernel with copy_file_range; dd moves the bytes
# through its own memory as convert does, which separates that cost from convert's own.
ddfile_cmd=(bash -c 'dd if="$0" of="$1" bs=4M conv=fsync status=none' "$expanded" "$out")
pipeline_cmd=(bash -c '{ head -c 8192 "$0"; head -c 28672 /dev/zero; tail -c +8193 "$0"; } >"$1" && sync "$1"' "$image" "$out")

say "convert, cp, dd, pipeline: $runs runs each"
for ((i = 0; i <= runs; i++)); do
  for name in convert cp ddfile pipeline; do
    rm -f "$out"
    declare -n cmd="${name}_cmd"
    if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
  done
done
cmp -s "$out" "$expanded" || { say "the pipeline's output differs from convert's"; exit 1; }

# A memory unit's contents: put of a 100 MB file onto a 256 MB image, and ls of
# a folder of 4096 entries.
unit=$work/unit-256mb.img
big=$work/file-100mb
head -c 100000000 /dev/urandom >"$big"
"$cli" format "$unit" --size 256M >/dev/null
mkdir "$work/many"
for ((n = 0; n < 4096; n++)); do : >"$work/many/$n"; done
"$cli" put "$unit" "$work/many" /many >/dev/null
put_cmd=(bash -c '"$0" put "$1" "$2" /big' "$cli" "$unit" "$big")
cpbig_cmd=(bash -c 'cp "$0" "$1" && sync "$1"' "$big" "$out")
ls_cmd=(bash -c '"$0" ls -l "$1" /many' "$cli" "$unit")
say "put, cp of 100 MB; ls of 4096 entries: $runs runs each"
for ((i = 0; i <= runs; i++)); do
  for name in put cpbig ls; do
    rm -f "$out"
    if [[ $name == put ]]; then "$cli" rm "$unit" /big >/dev/null 2>&1 || true; fi
    declare -n cmd="${name}_cmd"
    if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
  done
done

# A unit kept in a qcow2 image, as the emulator keeps its disk (until the
# console disk's E: exists here, a 256 MB memory unit converted with
# `qemu-img convert -c`): put of the same 100 MB file, against put into the raw
# unit it was made from and against QEMU writing the same bytes into the same
# image (`qemu-io write -s`, which flushes on exit); ls of its folder of 4096.
qcow2_note=
if command -v qemu-img >/dev/null && command -v qemu-io >/dev/null; then
  qunit=$work/unit-256mb.qcow2
  qpristine=$work/unit-pristine.qcow2
  "$cli" rm "$unit" /big >/dev/null 2>&1 || true
  qemu-img convert -f raw -O qcow2 -c "$unit" "$qpristine"
  putqcow2_cmd=(bash -c '"$0" put "$1" "$2" /big' "$cli" "$qunit" "$big")
  putraw_cmd=("${put_cmd[@]}")
  qemuio_cmd=(bash -c 'qemu-io -f qcow2 -c "write -s $2 0 100000000" "$1" >/dev/null' qemu-io "$qunit" "$big")
  lsqcow2_cmd=(bash -c '"$0" ls -l "$1" /many' "$cli" "$qunit")
  say "put into a compressed qcow2, put into raw, qemu-io; ls of the qcow2: $runs runs each"
  for ((i = 0; i <= runs; i++)); do
    for name in putqcow2 putraw qemuio lsqcow2; do
      case $name in
        # qemu-io writes over the unit itself: ls reads a fresh copy.
        putqcow2 | qemuio | lsqcow2) cp "$qpristine" "$qunit" && sync "$qunit" ;;
        putraw) "$cli" rm "$unit" /big >/dev/null 2>&1 || true ;;
      esac
      declare -n cmd="${name}_cmd"
      if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
    done
  done
  cp "$qpristine" "$qunit"
  "${putqcow2_cmd[@]}" >/dev/null
  qemu-img check -q "$qunit" || { say "qemu-img check finds the qcow2 image damaged after put"; exit 1; }
  "$cli" get "$qunit" /big "$work/big-back" >/dev/null
  cmp -s "$big" "$work/big-back" || { say "the qcow2 image does not give back the file put into it"; exit 1; }
else
  qcow2_note="skipped: qemu-img and qemu-io are not installed (Debian: qemu-utils)"
fi

# Many small changes: import of a ZIP of 1000 small files (ten saves of a game,
# a hundred files of 1 to 4 KiB each) onto a fresh 256 MB unit, against unzip
# into a folder; put of a folder of 10000 empty files, against cp -r. Each
# yardstick ends with `sync -f`, which flushes the folder's file system, as
# Kallowen flushes every file it writes.
savesdir=$work/saves
for ((s = 0; s < 10; s++)); do
  mkdir -p "$savesdir/UDATA/4d530004/SAVE000$s"
  for ((n = 0; n < 100; n++)); do
    head -c $((1024 + (s * 100 + n) * 37 % 3072)) /dev/urandom >"$savesdir/UDATA/4d530004/SAVE000$s/file$n.dat"
  done
done
saveszip=$work/saves.zip
(cd "$savesdir" && zip -qr "$saveszip" UDATA)
# One save of 200 files in one folder: every file a lookup through the same folders.
save200dir=$work/save200
mkdir -p "$save200dir/UDATA/4d530004/SAVE0200"
for ((n = 0; n < 200; n++)); do
  head -c $((512 + n * 13 % 2048)) /dev/urandom >"$save200dir/UDATA/4d530004/SAVE0200/file$n.dat"
done
save200zip=$work/save200.zip
(cd "$save200dir" && zip -qr "$save200zip" UDATA)
save200unit=$work/unit-save200-256mb.img
saveunit=$work/unit-saves-256mb.img
empties=$work/empties
mkdir "$empties"
for ((n = 0; n < 10000; n++)); do : >"$empties/$n"; done
emptyunit=$work/unit-empties-256mb.img
outdir=$work/outdir
import_cmd=(bash -c '"$0" import "$1" "$2"' "$cli" "$saveunit" "$saveszip")
unzip_cmd=(bash -c 'unzip -q "$0" -d "$1" && sync -f "$1"' "$saveszip" "$outdir")
import200_cmd=(bash -c '"$0" import "$1" "$2"' "$cli" "$save200unit" "$save200zip")
unzip200_cmd=(bash -c 'unzip -q "$0" -d "$1" && sync -f "$1"' "$save200zip" "$outdir")
putmany_cmd=(bash -c '"$0" put "$1" "$2" /empties' "$cli" "$emptyunit" "$empties")
cpmany_cmd=(bash -c 'cp -r "$0" "$1" && sync -f "$1"' "$empties" "$outdir")
say "import of 1000 files and of 200, unzip; put of 10000 empty files, cp -r: $runs runs each"
for ((i = 0; i <= runs; i++)); do
  for name in import unzip import200 unzip200 putmany cpmany; do
    rm -rf "$outdir"
    case $name in
      import) rm -f "$saveunit" && "$cli" format "$saveunit" --size 256M >/dev/null ;;
      import200) rm -f "$save200unit" && "$cli" format "$save200unit" --size 256M >/dev/null ;;
      putmany) rm -f "$emptyunit" && "$cli" format "$emptyunit" --size 256M >/dev/null ;;
    esac
    declare -n cmd="${name}_cmd"
    if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
  done
done
"$cli" get "$saveunit" /4d530004 "$work/got" >/dev/null
diff -r "$savesdir/UDATA/4d530004" "$work/got" >/dev/null || { say "the imported saves differ from the archive's"; exit 1; }

# check of a full 256 MB unit: the folder of 4096 entries, the 1000 saves' files,
# the 100 MB file and one more that takes every cluster left.
full=$work/unit-full-256mb.img
"$cli" format "$full" --size 256M >/dev/null
"$cli" put "$full" "$work/many" /many >/dev/null
"$cli" import "$full" "$saveszip" >/dev/null
"$cli" put "$full" "$big" /big >/dev/null
free_bytes=$("$cli" check "$full" --json | sed -n 's/.*"freeBytes": *\([0-9]*\).*/\1/p')
head -c "$free_bytes" /dev/zero >"$work/filler"
"$cli" put "$full" "$work/filler" /filler >/dev/null
rm -f "$work/filler"
[[ $("$cli" check "$full" --json | sed -n 's/.*"freeClusters": *\([0-9]*\).*/\1/p') == 0 ]] ||
  { say "the unit to check is not full"; exit 1; }
check_cmd=(bash -c '"$0" check "$1"' "$cli" "$full")
say "check of a full 256 MB unit: $runs runs"
for ((i = 0; i <= runs; i++)); do
  if ((i == 0)); then "${check_cmd[@]}" >/dev/null; else timed check "${check_cmd[@]}"; fi
done

# A console disk: a sparse 8 GB image laid out by format --hard-disk, with
# 1000 saves (ten games of a hundred, each save a SaveMeta.xbx and one file)
# under E:\UDATA. ls of the disk names every game and save; check walks E:,
# whose table has 32-bit entries for its 312,000 clusters; put of the 100 MB
# file into E:, against cp + sync.
hdd=$work/xbox_hdd.img
"$cli" format "$hdd" --hard-disk >/dev/null
disksaves=$work/disksaves
for ((g = 0; g < 10; g++)); do
  game=$disksaves/UDATA/4d53000$g
  mkdir -p "$game"
  for ((s = 0; s < 100; s++)); do
    mkdir "$game/SAVE$s"
    printf '\xff\xfeN\0a\0m\0e\0=\0S\0' >"$game/SAVE$s/SaveMeta.xbx"
    head -c $((2048 + s * 17)) /dev/urandom >"$game/SAVE$s/save.dat"
  done
done
disksaveszip=$work/disksaves.zip
(cd "$disksaves" && zip -qr "$disksaveszip" UDATA)
"$cli" import "$hdd" "$disksaveszip" >/dev/null
lsdisk_cmd=(bash -c '"$0" ls "$1"' "$cli" "$hdd")
checkdisk_cmd=(bash -c '"$0" check "$1"' "$cli" "$hdd")
putdisk_cmd=(bash -c '"$0" put "$1" "$2" /big' "$cli" "$hdd" "$big")
say "ls of a disk, check of its E: with 1000 saves, put of 100 MB into E:, cp: $runs runs each"
for ((i = 0; i <= runs; i++)); do
  for name in lsdisk checkdisk putdisk cpbig; do
    rm -f "$out"
    if [[ $name == putdisk ]]; then "$cli" rm "$hdd" /big >/dev/null 2>&1 || true; fi
    declare -n cmd="${name}_cmd"
    if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
  done
done
[[ $("$cli" ls "$hdd" | grep -c '^  SAVE') == 1000 ]] || { say "the disk does not list 1000 saves"; exit 1; }

# The same 100 MB file copied by cp into a 256 MB unit mounted as a folder
# (put onto the volume when cp closes it), against put onto another.
mount_note=
if [[ -w /dev/fuse ]] && command -v fusermount3 >/dev/null; then
  mnt=$work/mnt
  mounted=$work/unit-mounted-256mb.img
  mkdir "$mnt"
  "$cli" format "$mounted" --size 256M >/dev/null
  "$cli" mount "$mounted" "$mnt"
  cpmount_cmd=(bash -c 'cp "$0" "$1"' "$big" "$mnt/big")
  putmount_cmd=("${put_cmd[@]}")
  say "cp into a mounted unit, put: $runs runs each"
  for ((i = 0; i <= runs; i++)); do
    for name in cpmount putmount; do
      if [[ $name == cpmount ]]; then rm -f "$mnt/big"; else "$cli" rm "$unit" /big >/dev/null 2>&1 || true; fi
      declare -n cmd="${name}_cmd"
      if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
    done
  done
  cmp -s "$big" "$mnt/big" || { say "the mounted unit does not hold the file cp copied"; exit 1; }
  # The saves' 1000 small files copied by cp -r into the mount, then the folder
  # fsynced (the mount puts the files closed in a burst as batches, and all of
  # them at an fsync), against put of the same folder onto a fresh unit.
  smallsrc=$savesdir/UDATA/4d530004
  smallunit=$work/unit-small-256mb.img
  cpsmall_cmd=(bash -c 'cp -r "$0" "$1" && sync "$1"' "$smallsrc" "$mnt/small")
  putsmall_cmd=(bash -c '"$0" put "$1" "$2" /small' "$cli" "$smallunit" "$smallsrc")
  say "cp -r of 1000 small files into a mounted unit, put: $runs runs each"
  for ((i = 0; i <= runs; i++)); do
    for name in cpsmall putsmall; do
      if [[ $name == cpsmall ]]; then rm -rf "$mnt/small"; else rm -f "$smallunit" && "$cli" format "$smallunit" --size 256M >/dev/null; fi
      declare -n cmd="${name}_cmd"
      if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
    done
  done
  diff -r "$smallsrc" "$mnt/small" >/dev/null || { say "the mounted unit does not hold the files cp -r copied"; exit 1; }
  "$cli" unmount "$mnt"
else
  mount_note="skipped: mounting needs a writable /dev/fuse and fusermount3"
fi

write_note=
if [[ $(id -u) -eq 0 && -w /dev/loop-control ]]; then
  stick=$work/stick-256mb.img
  truncate -s 256M "$stick"
  printf 'FATX' | dd of="$stick" conv=notrunc status=none
  loop=$(losetup --find --show "$stick")
  write_cmd=(bash -c '"$0" write "$1" "$2" --capacity auto --yes' "$cli" "$image" "$loop")
  dd_cmd=(bash -c 'dd if="$0" of="$1" bs=4M conv=fsync status=none' "$expanded" "$loop")
  say "write, dd onto $loop: $runs runs each"
  for ((i = 0; i <= runs; i++)); do
    for name in write dd; do
      declare -n cmd="${name}_cmd"
      if ((i == 0)); then "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
    done
  done
  cmp -s -n "$(stat -c %s "$expanded")" "$loop" "$expanded" || { say "the stick does not hold the image"; exit 1; }
else
  write_note="skipped: a loop device needs root and /dev/loop-control"
fi

window_note=
if [[ -x $window && -e $tools/libkallowen-shown-probe.so ]]; then
  export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  probe=$tools/libkallowen-shown-probe.so
  window_cmd=(env LD_PRELOAD="$probe" KALLOWEN_BENCH_TITLE="Kallowen Sarnvik Edition" "$window")
  minimal_cmd=(env LD_PRELOAD="$probe" KALLOWEN_BENCH_TITLE=Minimal "$tools/kallowen-minimal-window")
  mainwindow_cmd=(env LD_PRELOAD="$probe" KALLOWEN_BENCH_TITLE="Main window" "$tools/kallowen-main-window")
  say "window start-up, minimal window, main window: $runs runs each"
  for ((i = 0; i <= runs; i++)); do
    for name in window minimal mainwindow; do
      declare -n cmd="${name}_cmd"
      if ((i == 0)); then "$measure" --timeout 30 -- "${cmd[@]}" >/dev/null; else timed "$name" "${cmd[@]}"; fi
    done
  done
else
  window_note="skipped: build-bench/ui/kallowen was not built (no ui/ or no Qt 6)"
fi

# memory_limit_row LABEL NAME MIB: peak memory against a fixed limit
memory_limit_row() {
  local kib
  kib=$(peak_kib "$2")
  awk -v label="$1" -v kib="$kib" -v limit="$3" 'BEGIN {
    printf "| %s | %.1f MiB | – | – | ≤ %.1f MiB | %s |\n", label, kib / 1024, limit, kib / 1024 <= limit ? "yes" : "no"
  }'
}

# --- the table ----------------------------------------------------------------
seconds() { awk -v s="$1" 'BEGIN {printf "%.3f s", s}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }
# row LABEL NAME BASE TARGET: a timing row with the ratio NAME / BASE
row() {
  local a b
  a=$(median "$2")
  b=$(median "$3")
  awk -v label="$1" -v a="$a" -v b="$b" -v target="$4" -v as="$(seconds "$a")" -v bs="$(seconds "$b")" 'BEGIN {
    ratio = a / b
    printf "| %s | %s | %s | %.2f× | ≤ %.2f× | %s |\n", label, as, bs, ratio, target, ratio <= target ? "yes" : "no"
  }'
}
# aim_row LABEL NAME BASE SECONDS: a timing row whose aim is at most SECONDS,
# with the yardstick BASE (or none: -) beside it
aim_row() {
  local a b=
  a=$(median "$2")
  [[ $3 == - ]] || b=$(median "$3")
  awk -v label="$1" -v a="$a" -v b="$b" -v aim="$4" -v as="$(seconds "$a")" -v bs="${b:+$(seconds "$b")}" 'BEGIN {
    printf "| %s | %s | %s | %s | ≤ %.3f s | %s |\n", label, as, b == "" ? "–" : bs,
      b == "" ? "–" : sprintf("%.2f×", a / b), aim, a <= aim ? "yes" : "no"
  }'
}
# memory_row LABEL NAME IMAGE_BYTES BASE_LABEL BASE_KIB
memory_row() {
  local kib
  kib=$(peak_kib "$2")
  awk -v label="$1" -v kib="$kib" -v image="$3" -v base="$4" 'BEGIN {
    limit = image / 1048576 + 35
    printf "| %s | %.1f MiB | %s | – | ≤ %.1f MiB | %s |\n", label, kib / 1024, base, limit, kib / 1024 <= limit ? "yes" : "no"
  }'
}

echo
echo "Medians of $runs runs, $(nproc) cores, $(uname -r), $(stat -f -c %T "$work"), $(date -u +%Y-%m-%d)."
echo
echo "| Benchmark | Kallowen | Yardstick | Ratio | Target | Met |"
echo "|---|---|---|---|---|---|"
row 'convert 32 MiB → 256 MB layout, vs `cp` + `sync`' convert cp 1.15
row 'convert, vs `dd bs=4M conv=fsync` to a file' convert ddfile 1.15
row 'convert, vs `head`/zeros/`tail` + `sync`' convert pipeline 1.15
# At least 0.8× the speed of cp: at most 1.25× its time.
row 'put of 100 MB onto a 256 MB image, vs `cp` + `sync` (aim: ≥ 0.8× its speed)' put cpbig 1.25
if [[ -z $mount_note ]]; then
  row 'cp of 100 MB into a mounted 256 MB unit, vs `put`' cpmount putmount 1.30
  row 'cp -r of 1000 small files into a mounted 256 MB unit + `sync` of the folder, vs `put` of the folder' cpsmall putsmall 3.00
else
  echo "| cp of 100 MB into a mounted 256 MB unit, vs \`put\` | $mount_note | | | ≤ 1.30× | |"
  echo "| cp -r of 1000 small files into a mounted 256 MB unit, vs \`put\` of the folder | $mount_note | | | ≤ 3.00× | |"
fi
if [[ -z $qcow2_note ]]; then
  row 'put of 100 MB into a unit in a compressed qcow2 image, vs put into the raw image' putqcow2 putraw 1.50
  row 'put of 100 MB into a compressed qcow2 image, vs `qemu-io` writing the same bytes' putqcow2 qemuio 1.50
  aim_row 'ls -l of a folder of 4096 entries in a compressed qcow2 image' lsqcow2 - 0.5
else
  echo "| put of 100 MB into a unit in a compressed qcow2 image | $qcow2_note | | | ≤ 1.50× | |"
fi
aim_row 'import of a ZIP of 1000 small files onto a 256 MB image, vs `unzip` + `sync -f`' import unzip 0.5
aim_row 'import of a ZIP of one save of 200 files onto a 256 MB image, vs `unzip` + `sync -f`' import200 unzip200 0.2
aim_row 'put of a folder of 10000 empty files onto a 256 MB image, vs `cp -r` + `sync -f`' putmany cpmany 0.5
aim_row 'ls -l of a folder of 4096 entries' ls - 0.2
aim_row 'check of a full 256 MB unit (4096 + 1000 files, every cluster taken)' check - 0.1
aim_row 'ls of a console disk image (E:, 10 games, 1000 saves, by name)' lsdisk - 0.5
aim_row 'check of a console disk'"'"'s E: (4.8 GiB, 32-bit table) holding 1000 saves' checkdisk - 0.5
row 'put of 100 MB into a console disk'"'"'s E:, vs `cp` + `sync` (aim: ≥ 0.8× its speed)' putdisk cpbig 1.25
if [[ -z $write_note ]]; then
  row 'write onto a loop device, vs `dd bs=4M conv=fsync`' write dd 1.10
else
  echo "| write onto a loop device, vs \`dd bs=4M conv=fsync\` | $write_note | | | ≤ 1.10× | |"
fi
if [[ -z $window_note ]]; then
  row 'window start-up to the disclaimer (offscreen), vs a minimal Qt window' window minimal 1.30
  row 'window start-up to the disclaimer (offscreen), vs a QMainWindow with a menu bar and a label' window mainwindow 1.20
else
  echo "| window start-up to the disclaimer, vs a minimal Qt window | $window_note | | | ≤ 1.30× | |"
  echo "| window start-up to the disclaimer, vs a QMainWindow with a menu bar and a label | $window_note | | | ≤ 1.20× | |"
fi
memory_limit_row 'peak memory, check of a full-size E: (4.8 GiB) holding 1000 saves' checkdisk 64
memory_row 'peak memory, convert of a 32 MiB image' convert "$image_bytes" "image $(mib $((image_bytes / 1024))) + 35 MiB"
if [[ -z $window_note ]]; then
  memory_row 'peak memory, window at the disclaimer (no image)' window 0 "minimal window $(mib "$(peak_kib minimal)")"
fi
