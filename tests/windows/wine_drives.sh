# SPDX-License-Identifier: GPL-3.0-or-later
# Drive letters for the Windows tests under Wine; sourced by scripts/test.d/windows.sh.
#
#   wine_drives_up EMULATOR WINE64 PREFIX   gives the letters below their devices and
#                                           exports KALLOWEN_WINE_<ROLE>=<letter> for each
#   wine_drives_down                        undoes all of it
#
# STICK  k:  a 4 MiB loop device ("k::" in dosdevices makes "\\.\k:" the device),
#            with a folder as "k:" so Windows lists the letter, and removable
# EMPTY  m:  a loop device over an empty file: a reader with no card in it
# FIXED  n:  a folder only, which Wine answers the geometry query for
# GONE   q:  a device node that is not there: a stick pulled out
# The two loop devices need root; without it their tests are skipped.

wine_drives_up() {
  local emulator=$1 wine64=$2
  _wine_prefix=$3
  _wine_files=$(mktemp -d)
  _wine_loops=()
  _wine_wineserver=$(dirname "$wine64")/wineserver
  rm -rf "$_wine_prefix"
  # Wine now and then fails to make a new prefix ("could not load kernel32.dll"):
  # the half-made one is thrown away and made once more.
  if ! "$emulator" "$wine64" "$_wine_prefix" reg add 'HKLM\Software\Wine\Drives' /v k: /d floppy /f >/dev/null; then
    WINEPREFIX=$_wine_prefix "$_wine_wineserver" -k 2>/dev/null || true
    rm -rf "$_wine_prefix"
    "$emulator" "$wine64" "$_wine_prefix" reg add 'HKLM\Software\Wine\Drives' /v k: /d floppy /f >/dev/null
  fi

  local dosdevices=$_wine_prefix/dosdevices
  mkdir -p "$_wine_files/k" "$_wine_files/n"
  ln -sfn "$_wine_files/k" "$dosdevices/k:"
  ln -sfn "$_wine_files/n" "$dosdevices/n:"
  ln -sfn /dev/kallowen-no-such-device "$dosdevices/q::"
  export KALLOWEN_WINE_FIXED=n KALLOWEN_WINE_GONE=q

  truncate -s 4M "$_wine_files/stick.img"
  : >"$_wine_files/empty.img"
  local stick empty
  # The lock on /dev/loop-control is the one the Linux tests take around losetup.
  if stick=$(flock /dev/loop-control losetup --find --show "$_wine_files/stick.img" 2>/dev/null); then
    _wine_loops+=("$stick")
    ln -sfn "$stick" "$dosdevices/k::"
    export KALLOWEN_WINE_STICK=k
  fi
  if empty=$(flock /dev/loop-control losetup --find --show "$_wine_files/empty.img" 2>/dev/null); then
    _wine_loops+=("$empty")
    ln -sfn "$empty" "$dosdevices/m::"
    export KALLOWEN_WINE_EMPTY=m
  fi
  [[ ${#_wine_loops[@]} -eq 2 ]] || echo "note: no loop devices (root needed): the raw volume tests on drive letters are skipped"
  # Wine reads the drive letters when its server starts.
  WINEPREFIX=$_wine_prefix "$_wine_wineserver" -k || true
}

wine_drives_down() {
  [[ -n "${_wine_prefix:-}" ]] || return 0
  WINEPREFIX=$_wine_prefix "$_wine_wineserver" -k 2>/dev/null || true
  local loop
  for loop in "${_wine_loops[@]}"; do
    losetup -d "$loop" || true
  done
  rm -rf "$_wine_files" "$_wine_prefix"
  unset KALLOWEN_WINE_STICK KALLOWEN_WINE_EMPTY KALLOWEN_WINE_FIXED KALLOWEN_WINE_GONE _wine_prefix
}
