#include "volume/drive_list.h"

namespace kallowen {

DriveList ListDrives() { return {}; }

}  // namespace kallowen
