#include "volume/disk_service_opener.h"

namespace kallowen {

// Windows hands volumes to administrators only, and has no service that
// opens one on a user's behalf.
VolumeOpener& DiskServiceOpener() { return SystemVolumeOpener(); }

}  // namespace kallowen
