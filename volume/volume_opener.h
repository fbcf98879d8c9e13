#pragma once

#include <cstdint>
#include <string>

#include "core/outcome.h"
#include "volume/access.h"
#include "volume/access_context.h"

namespace kallowen {

// Gets an open handle on a volume: the one step of RawVolume::Open that
// differs between the system's own open calls and, say, a system service
// that opens devices on a user's behalf and hands the descriptor over.
// RawVolume::Adopt does the rest (medium, size, locks), whoever opened.
class VolumeOpener {
 public:
  virtual ~VolumeOpener() = default;

  // Opens `path` for `access` and puts the new handle, which the caller then
  // owns, into `handle`: a file descriptor on Linux, a HANDLE on Windows.
  // What each access asks of it (Linux flags; mode names of a service that
  // takes "r"/"rw" and extra flags):
  //   Read             O_RDONLY             "r"
  //   UncachedRead     O_RDONLY | O_DIRECT  "r" + O_DIRECT  (may come without
  //                    O_DIRECT where the file system takes none; the volume
  //                    then drops the cached pages instead)
  //   ExclusiveUpdate  O_RDWR | O_EXCL      "rw" + O_EXCL   (EBUSY: DeviceBusy)
  // `mayAsk`: whether the user may be asked for a password on the way (an
  // opener that never asks ignores it). On failure `handle` is left alone and
  // the outcome says why: DeviceBusy when someone else holds the device,
  // OpenFailed with the reason otherwise.
  virtual Outcome OpenHandle(const std::string& path, Access access, bool mayAsk, std::intptr_t& handle) = 0;
};

// The system's own open calls. Defined once per platform.
VolumeOpener& SystemVolumeOpener();

}  // namespace kallowen
