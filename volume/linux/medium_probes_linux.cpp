// SPDX-License-Identifier: GPL-3.0-or-later
// Linux: other file systems and partition tables as libblkid identifies them
// (the library the mkfs tools ask before they write), and a sparse file's
// data ranges from lseek(SEEK_DATA / SEEK_HOLE), so its holes are not read.
#include <blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "volume/medium_identify.h"

namespace kallowen {
namespace {

// libblkid's names as the FAT, NTFS and ISO tools' users know them.
std::string TypeName(const char* type, const char* version) {
  const std::string name = type;
  if (name == "vfat") return version && std::strncmp(version, "FAT", 3) == 0 ? version : "FAT";
  if (name == "exfat") return "exFAT";
  if (name == "ntfs") return "NTFS";
  if (name == "iso9660") return "ISO 9660";
  if (name == "udf") return "UDF";
  if (name == "dos") return "MBR";
  if (name == "gpt") return "GPT";
  return name;
}

std::optional<ForeignFormat> ProbeWithBlkid(const std::string& path, ByteSource& source) {
  blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
  if (probe == nullptr) return RecogniseForeignSignature(source);  // not ours to open again: the signatures
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  blkid_probe_enable_partitions(probe, 1);
  std::optional<ForeignFormat> found;
  const int result = blkid_do_safeprobe(probe);
  if (result == -2) {
    found = ForeignFormat{ForeignFormat::Kind::FileSystem, "", true};
  } else if (result == 0) {
    const char* type = nullptr;
    const char* version = nullptr;
    if (blkid_probe_lookup_value(probe, "TYPE", &type, nullptr) == 0 && type != nullptr) {
      (void)blkid_probe_lookup_value(probe, "VERSION", &version, nullptr);
      found = ForeignFormat{ForeignFormat::Kind::FileSystem, TypeName(type, version), false};
    } else if (blkid_probe_lookup_value(probe, "PTTYPE", &type, nullptr) == 0 && type != nullptr) {
      found = ForeignFormat{ForeignFormat::Kind::PartitionTable, TypeName(type, nullptr), false};
    }
  }
  blkid_free_probe(probe);
  if (result < 0 && result != -2) return RecogniseForeignSignature(source);
  return found;
}

std::optional<std::vector<StoredRange>> DataRanges(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<StoredRange> ranges;
  const off_t end = lseek(fd, 0, SEEK_END);
  off_t at = 0;
  while (end > 0 && at < end) {
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0) break;  // ENXIO: only a hole is left (or the file system cannot tell, handled below)
    off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole < 0) hole = end;
    ranges.push_back({static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole - data)});
    at = hole;
  }
  const bool told = end >= 0 && (!ranges.empty() || errno == ENXIO || end == 0);
  close(fd);
  if (!told) return std::nullopt;
  return ranges;
}

}  // namespace

ContentsProbes PlatformContentsProbes(const std::string& path, bool isDrive) {
  ContentsProbes probes;
  probes.foreign = [path](ByteSource& source) { return ProbeWithBlkid(path, source); };
  if (!isDrive) probes.storedRanges = [path] { return DataRanges(path); };
  probes.sampled = isDrive;
  return probes;
}

}  // namespace kallowen
