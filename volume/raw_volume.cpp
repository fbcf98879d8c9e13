#include "volume/raw_volume.h"

#include "volume/system_disk.h"
#include "volume/volume_opener.h"

namespace kallowen {

// The same on every platform: whoever gets the handle, Adopt looks at it.
Outcome RawVolume::Open(const std::string& path, Access access, const AccessContext& context) {
  if (IsOpen()) (void)Close();
  Forget(path);
  // Before any open for writing: a refused change must not even claim the disk.
  if (access == Access::ExclusiveUpdate && IsSystemDiskFor(context, path)) {
    return Outcome::Failure(Status::SystemDisk, path);
  }
  std::intptr_t handle = kNoHandle;
  if (Outcome opened = context.opener.OpenHandle(path, access, context.mayAsk, handle); !opened.ok()) return opened;
  return Adopt(handle, path, access);
}

}  // namespace kallowen
