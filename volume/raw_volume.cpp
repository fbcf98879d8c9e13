#include "volume/raw_volume.h"

#include "volume/volume_opener.h"

namespace kallowen {

// The same on every platform: whoever gets the handle, Adopt looks at it.
Outcome RawVolume::Open(const std::string& path, Access access, const AccessContext& context) {
  if (IsOpen()) (void)Close();
  Forget(path);
  std::intptr_t handle = kNoHandle;
  if (Outcome opened = context.opener.OpenHandle(path, access, context.mayAsk, handle); !opened.ok()) return opened;
  return Adopt(handle, path, access);
}

}  // namespace kallowen
