#include "volume/disk_service_opener.h"

namespace kallowen {

// Windows hands volumes to administrators only, and has no service that
// opens one on a user's behalf.
Outcome DiskServiceOpener::OpenHandle(const std::string& path, Access access, bool mayAsk, std::intptr_t& handle) {
  return SystemVolumeOpener().OpenHandle(path, access, mayAsk, handle);
}

}  // namespace kallowen
