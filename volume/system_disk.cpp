/*
 * Picks which system disk check answers: the context's own wins over the running system's.
 */
#include "volume/system_disk.h"

namespace kallowen {

bool IsSystemDiskFor(const AccessContext& context, const std::string& volumePath) {
  SystemDiskCheck& check = context.systemDisk != nullptr ? *context.systemDisk : RunningSystemDisk();
  return check.IsSystemDisk(volumePath);
}

}  // namespace kallowen
