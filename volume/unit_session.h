// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "core/disk/console_disk.h"
#include "core/disk/window_medium.h"
#include "core/fatx/check.h"
#include "core/fatx/volume.h"
#include "volume/access_context.h"
#include "volume/volume_medium.h"

namespace kallowen {

// A memory unit for one operation of a front-end: its medium opened once,
// through the operation's context, shared for reading and exclusively for a
// change; the FATX volume on it (a change refused where the check at the open
// finds damage); and, at the end of a change, what the medium then holds
// checked before it is closed. Outcomes only: front-ends say them.
class UnitSession {
 public:
  explicit UnitSession(const AccessContext& context) : context_(context) {}
  UnitSession(const UnitSession&) = delete;
  UnitSession& operator=(const UnitSession&) = delete;

  // The medium alone: format makes a volume where there may be none.
  Outcome OpenMedium(const std::string& path, VolumeMedium::Access access);
  // On a console disk, narrows the unit to the partition `letter` (E: when
  // none is asked for), so that the volume, its check and a format are that
  // partition's: NoSuchPartition where the disk lacks it, DiskLocked where
  // the disk answers no read. On any other medium the unit stays the whole
  // medium, and a letter asked for is NotAConsoleDisk.
  Outcome ChoosePartition(std::optional<char> letter);
  // The volume on the unit, in `mode`.
  Outcome OpenVolume(FatxVolume::Mode mode);
  // The medium for reading in Read mode, for a change otherwise; the
  // partition (E: on a console disk); the volume.
  Outcome Open(const std::string& path, FatxVolume::Mode mode, std::optional<char> partition = std::nullopt);

  VolumeMedium& Medium() { return medium_; }
  // What the volume lies on: the chosen partition, or the whole medium.
  ByteMedium& Unit() { return window_ ? static_cast<ByteMedium&>(*window_) : medium_; }
  const std::optional<DiskPartition>& Partition() const { return partition_; }
  const ConsoleDisk& Disk() const { return disk_; }
  FatxVolume& Volume() { return volume_; }
  const std::string& Path() const { return medium_.Path(); }

  // Ends a change: the medium flushed, the whole volume checked as it now
  // lies on the medium (through the same open: no second round trip to the
  // system's disk service), then closed. With the volume open, the check
  // reads again only what the change wrote, the header and the table
  // (FatxVolume::CheckAfterChange); otherwise (a format) the whole medium. A flush or a close that fails is the
  // outcome, and the check is then not to be trusted; the check's own failure
  // to read is in `check.outcome`.
  Outcome FinishAndCheck(FatxCheckResult& check);
  // Ends without a check; the close reports what a last flush could not write.
  Outcome Close();

 private:
  AccessContext context_;
  VolumeMedium medium_;
  ConsoleDisk disk_;
  std::optional<DiskPartition> partition_;
  std::optional<WindowMedium> window_;  // over medium_, when a partition is chosen
  FatxVolume volume_;  // reads and writes medium_, declared after it
  bool volumeOpen_ = false;  // volume_ is open on Unit(): every later write goes through it
};

}  // namespace kallowen
