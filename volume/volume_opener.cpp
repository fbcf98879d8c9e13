#include "volume/volume_opener.h"

#include <atomic>

namespace kallowen {
namespace {

std::atomic<VolumeOpener*> replaced{nullptr};

}  // namespace

VolumeOpener& CurrentVolumeOpener() {
  VolumeOpener* opener = replaced.load();
  return opener != nullptr ? *opener : SystemVolumeOpener();
}

VolumeOpener* SetVolumeOpener(VolumeOpener* opener) { return replaced.exchange(opener); }

}  // namespace kallowen
