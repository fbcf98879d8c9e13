#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "volume/geometry.h"
#include "volume/volume_opener.h"

namespace kallowen {
namespace {

// The usual translation where the driver keeps no geometry of its own: loop
// devices and device-mapper targets, among others, do not answer HDIO_GETGEO.
constexpr std::uint32_t kDefaultHeads = 255;
constexpr std::uint32_t kDefaultSectorsPerTrack = 63;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<DiskGeometry> QueryGeometry(const std::string& volumePath, const AccessContext& context) {
  // A query handle: read-only, never for writing, from the opener the
  // operation's other opens go through (the system's opens without waiting, so a
  // drive without a medium opens at all and a FIFO cannot hold the open up).
  std::intptr_t handle = -1;
  if (!context.opener.OpenHandle(volumePath, Access::Read, context.mayAsk, handle).ok()) return std::nullopt;
  const Descriptor fd(static_cast<int>(handle));
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;

  int sectorBytes = 0;
  std::uint64_t deviceBytes = 0;
  if (ioctl(fd.get(), BLKSSZGET, &sectorBytes) != 0 || sectorBytes <= 0) return std::nullopt;
  if (ioctl(fd.get(), BLKGETSIZE64, &deviceBytes) != 0) return std::nullopt;

  DiskGeometry geometry;
  geometry.BytesPerSector = static_cast<std::uint32_t>(sectorBytes);
  geometry.TracksPerCylinder = kDefaultHeads;
  geometry.SectorsPerTrack = kDefaultSectorsPerTrack;
  hd_geometry driver{};
  if (ioctl(fd.get(), HDIO_GETGEO, &driver) == 0 && driver.heads != 0 && driver.sectors != 0) {
    geometry.TracksPerCylinder = driver.heads;
    geometry.SectorsPerTrack = driver.sectors;
  }
  // The driver's own cylinder count is 16 bits wide and useless past 8 GB:
  // derive it from the size, rounding down as a partial cylinder is no cylinder.
  geometry.Cylinders = deviceBytes / (std::uint64_t{geometry.TracksPerCylinder} * geometry.SectorsPerTrack *
                                      geometry.BytesPerSector);
  return geometry;
}

}  // namespace kallowen
