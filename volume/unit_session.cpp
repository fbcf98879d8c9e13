// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/unit_session.h"

namespace kallowen {

Outcome UnitSession::OpenMedium(const std::string& path, VolumeMedium::Access access) {
  return medium_.Open(path, access, context_);
}

Outcome UnitSession::OpenVolume(FatxVolume::Mode mode) { return volume_.Open(medium_, mode); }

Outcome UnitSession::Open(const std::string& path, FatxVolume::Mode mode) {
  const auto access = mode == FatxVolume::Mode::Read ? VolumeMedium::Access::Read : VolumeMedium::Access::Change;
  // If OpenVolume then fails, the medium stays open, claim included, until Close or destruction.
  if (Outcome opened = OpenMedium(path, access); !opened.ok()) return opened;
  return OpenVolume(mode);
}

Outcome UnitSession::FinishAndCheck(FatxCheckResult& check) {
  // Flushing comes first so that the check reads what the medium holds after the change; on
  // failure `check` keeps what the caller passed in.
  if (Outcome flushed = medium_.Flush(); !flushed.ok()) {
    (void)medium_.Close();  // the flush's failure is the one to tell
    return flushed;
  }
  // Whatever the check finds stays in `check`; only the close decides the returned outcome.
  check = CheckFatx(medium_);
  return medium_.Close();
}

Outcome UnitSession::Close() { return medium_.Close(); }

}  // namespace kallowen
