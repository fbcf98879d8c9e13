// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/unit_session.h"

namespace kallowen {

Outcome UnitSession::OpenMedium(const std::string& path, VolumeMedium::Access access) {
  // Cleared before the attempt, so after a failed open FinishAndCheck cannot take an earlier
  // volume for the current one.
  volumeOpen_ = false;
  return medium_.Open(path, access, context_);
}

Outcome UnitSession::ChoosePartition(std::optional<char> letter) {
  volumeOpen_ = false;
  // With the window gone, Unit() is the whole medium again on each early return below.
  window_.reset();
  partition_.reset();
  disk_ = ReadConsoleDisk(medium_);
  // Tested before the general outcome, so a locked disk is told as DiskLocked rather than as a
  // plain read failure.
  if (disk_.locked) return Outcome::Failure(Status::DiskLocked, medium_.Path(), disk_.outcome.osError);
  if (!disk_.outcome.ok()) return disk_.outcome;
  if (!disk_.isConsoleDisk) {
    return letter ? Outcome::Failure(Status::NotAConsoleDisk, medium_.Path()) : Outcome::Success();
  }
  const DiskPartition* chosen = disk_.Find(letter.value_or('E'));
  if (chosen == nullptr) return Outcome::Failure(Status::NoSuchPartition, medium_.Path());
  partition_ = *chosen;
  // From here Unit() is the window, which confines OpenVolume and the closing check to this
  // partition.
  window_.emplace(medium_, chosen->offsetBytes, chosen->sizeBytes);
  return Outcome::Success();
}

Outcome UnitSession::OpenVolume(FatxVolume::Mode mode) {
  const Outcome opened = volume_.Open(Unit(), mode, partition_ ? kPartitionCheck : FatxCheckOptions{});
  // A failed open leaves this false, and FinishAndCheck then runs CheckFatx instead of relying on
  // volume_.
  volumeOpen_ = opened.ok();
  return opened;
}

Outcome UnitSession::Open(const std::string& path, FatxVolume::Mode mode, std::optional<char> partition) {
  const auto access = mode == FatxVolume::Mode::Read ? VolumeMedium::Access::Read : VolumeMedium::Access::Change;
  if (Outcome opened = OpenMedium(path, access); !opened.ok()) return opened;
  if (Outcome chosen = ChoosePartition(partition); !chosen.ok()) return chosen;
  return OpenVolume(mode);
}

Outcome UnitSession::FinishAndCheck(FatxCheckResult& check) {
  // Flushed before the check; on failure, check is left as the caller passed it.
  if (Outcome flushed = medium_.Flush(); !flushed.ok()) {
    (void)medium_.Close();  // the flush's failure is the one to tell
    return flushed;
  }
  // Damage found here does not change the returned outcome, which is the close's; callers must
  // look at check as well.
  check = volumeOpen_ ? volume_.CheckAfterChange() : CheckFatx(Unit(), partition_ ? kPartitionCheck : FatxCheckOptions{});
  return medium_.Close();
}

Outcome UnitSession::Close() { return medium_.Close(); }

}  // namespace kallowen
