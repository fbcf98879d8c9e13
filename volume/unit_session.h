// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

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
  // The volume on the open medium, in `mode`.
  Outcome OpenVolume(FatxVolume::Mode mode);
  // Both: the medium for reading in Read mode, for a change otherwise.
  Outcome Open(const std::string& path, FatxVolume::Mode mode);

  VolumeMedium& Medium() { return medium_; }
  FatxVolume& Volume() { return volume_; }
  const std::string& Path() const { return medium_.Path(); }

  // Ends a change: the medium flushed, the whole volume checked as it now
  // lies on the medium (through the same open: no second round trip to the
  // system's disk service), then closed. A flush or a close that fails is the
  // outcome, and the check is then not to be trusted; the check's own failure
  // to read is in `check.outcome`.
  Outcome FinishAndCheck(FatxCheckResult& check);
  // Ends without a check; the close reports what a last flush could not write.
  Outcome Close();

 private:
  AccessContext context_;
  VolumeMedium medium_;
  FatxVolume volume_;  // reads and writes medium_, declared after it
};

}  // namespace kallowen
