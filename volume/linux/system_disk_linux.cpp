/*
 * Decides whether a volume path lies on a disk the running system needs. Facts are read anew from
 * /proc and /sys at each call; a path that is no block device, or whose number sysfs lacks, gives
 * false.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "volume/linux/system_disk_facts.h"
#include "volume/system_disk.h"

namespace kallowen {
namespace {

class RunningSystem final : public SystemDiskCheck {
 public:
  bool IsSystemDisk(const std::string& volumePath) override {
    struct stat info {};
    if (::stat(volumePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return false;
    const SystemDiskFacts facts = ReadSystemDiskFacts("/proc", "/sys");
    const auto name =
        BlockNamed(facts, std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)));
    return name && OnSystemDisk(facts, SystemDevices(facts), *name);
  }
};

}  // namespace

SystemDiskCheck& RunningSystemDisk() {
  static RunningSystem check;
  return check;
}

}  // namespace kallowen
