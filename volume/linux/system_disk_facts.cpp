#include "volume/linux/system_disk_facts.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

namespace kallowen {
namespace fs = std::filesystem;
namespace {

// The mount points whose file systems the running system cannot lose.
constexpr std::string_view kSystemMountPoints[] = {"/", "/usr", "/boot", "/boot/efi", "/efi"};

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The kernel writes a blank, tab, newline or backslash in a path as \ooo.
std::string Unescape(const std::string& text) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) && octal(text[i + 3])) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Mount {
  std::string dev;         // "254:0"; "0:27" for a file system on no block device of its own (btrfs too)
  std::string mountPoint;  // "/boot"
  std::string source;      // "/dev/vda1", "/dev/mapper/vg-root", "tmpfs"
};

// mountinfo: "32 2 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw": the
// optional fields end at the lone "-"; the type and the source follow it.
std::vector<Mount> ParseMounts(const std::string& mountinfo) {
  std::vector<Mount> mounts;
  std::istringstream in(mountinfo);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = Fields(line);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3 || dash - fields.begin() < 6) continue;
    mounts.push_back({fields[2], Unescape(fields[4]), Unescape(*(dash + 2))});
  }
  return mounts;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The device a mount's source names: "/dev/vda2", "/dev/mapper/NAME".
std::optional<std::string> DeviceOfSource(const SystemDiskFacts& facts, const std::string& source) {
  constexpr std::string_view kDev = "/dev/", kMapper = "/dev/mapper/";
  if (StartsWith(source, kMapper)) {
    const std::string mapped = source.substr(kMapper.size());
    for (const auto& [name, block] : facts.blocks) {
      if (!block.mapperName.empty() && block.mapperName == mapped) return name;
    }
    return std::nullopt;
  }
  if (!StartsWith(source, kDev)) return std::nullopt;
  std::string name = source.substr(kDev.size());
  std::replace(name.begin(), name.end(), '/', '!');  // /dev/cciss/c0d0p1 is cciss!c0d0p1 in sysfs
  if (facts.blocks.count(name) != 0) return name;
  return std::nullopt;
}

// By its number where the file system is on a block device of its own, else by its source.
std::optional<std::string> DeviceOfMount(const SystemDiskFacts& facts, const Mount& mount) {
  if (auto named = BlockNamed(facts, mount.dev)) return named;
  return DeviceOfSource(facts, mount.source);
}

// The mount a file lies in: the longest mount point that leads to it; the
// later of two on the same point, which is mounted over the earlier.
std::optional<Mount> MountHolding(const std::vector<Mount>& mounts, const std::string& file) {
  std::optional<Mount> best;
  for (const Mount& mount : mounts) {
    const std::string& point = mount.mountPoint;
    const bool leads = point == "/" || file == point || (StartsWith(file, point) && file[point.size()] == '/');
    if (leads && (!best || point.size() >= best->mountPoint.size())) best = mount;
  }
  return best;
}

// `name` and everything it lies on, into `into`; a loop device's backing file
// is followed to its mount's device where `followBacking` says so.
void AddWithWhatItLiesOn(const SystemDiskFacts& facts, const std::vector<Mount>& mounts, const std::string& name,
                         bool followBacking, std::set<std::string>& into) {
  if (!into.insert(name).second) return;  // seen already: sysfs holds no loops, but a fake tree might
  const auto found = facts.blocks.find(name);
  if (found == facts.blocks.end()) return;
  const BlockFacts& block = found->second;
  if (!block.disk.empty() && block.disk != name) AddWithWhatItLiesOn(facts, mounts, block.disk, followBacking, into);
  for (const std::string& slave : block.slaves) AddWithWhatItLiesOn(facts, mounts, slave, followBacking, into);
  if (followBacking && !block.backingFile.empty()) {
    if (const auto mount = MountHolding(mounts, block.backingFile)) {
      if (const auto device = DeviceOfMount(facts, *mount)) AddWithWhatItLiesOn(facts, mounts, *device, true, into);
    }
  }
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string WholeFile(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::string> BlockNamed(const SystemDiskFacts& facts, const std::string& dev) {
  for (const auto& [name, block] : facts.blocks) {
    if (!block.dev.empty() && block.dev == dev) return name;
  }
  return std::nullopt;
}

std::set<std::string> SystemDevices(const SystemDiskFacts& facts) {
  const std::vector<Mount> mounts = ParseMounts(facts.mountinfo);
  std::set<std::string> system;
  for (const Mount& mount : mounts) {
    if (std::find(std::begin(kSystemMountPoints), std::end(kSystemMountPoints), mount.mountPoint) ==
        std::end(kSystemMountPoints)) {
      continue;
    }
    if (const auto device = DeviceOfMount(facts, mount)) AddWithWhatItLiesOn(facts, mounts, *device, true, system);
  }
  // /proc/swaps: a header line, then "FILENAME TYPE SIZE USED PRIORITY".
  std::istringstream in(facts.swaps);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() < 2) continue;
    const std::string file = Unescape(fields[0]);
    std::optional<std::string> device;
    if (fields[1] == "file") {
      if (const auto mount = MountHolding(mounts, file)) device = DeviceOfMount(facts, *mount);
    } else {
      device = DeviceOfSource(facts, file);
    }
    if (device) AddWithWhatItLiesOn(facts, mounts, *device, true, system);
  }
  return system;
}

bool OnSystemDisk(const SystemDiskFacts& facts, const std::set<std::string>& system, const std::string& name) {
  std::set<std::string> under;
  AddWithWhatItLiesOn(facts, {}, name, false, under);
  return std::any_of(under.begin(), under.end(), [&](const std::string& device) { return system.count(device) != 0; });
}

SystemDiskFacts ReadSystemDiskFacts(const fs::path& procRoot, const fs::path& sysfsRoot) {
  SystemDiskFacts facts;
  facts.mountinfo = WholeFile(procRoot / "self" / "mountinfo");
  facts.swaps = WholeFile(procRoot / "swaps");
  std::error_code error;
  for (fs::directory_iterator it(sysfsRoot / "class" / "block", error), end; !error && it != end;
       it.increment(error)) {
    const fs::path entry = it->path();
    BlockFacts block;
    block.dev = FirstLine(entry / "dev");
    std::error_code ignored;
    // A partition's folder sits in its disk's: class/block links to devices/.../sda/sda2.
    const fs::path device = fs::canonical(entry, ignored);
    block.disk = !ignored && fs::exists(device / "partition", ignored) ? device.parent_path().filename().string()
                                                                       : entry.filename().string();
    for (fs::directory_iterator slave(entry / "slaves", ignored), last; !ignored && slave != last;
         slave.increment(ignored)) {
      block.slaves.push_back(slave->path().filename().string());
    }
    std::sort(block.slaves.begin(), block.slaves.end());
    block.mapperName = FirstLine(entry / "dm" / "name");
    block.backingFile = FirstLine(entry / "loop" / "backing_file");
    constexpr std::string_view kDeleted = " (deleted)";
    if (block.backingFile.size() > kDeleted.size() && block.backingFile.ends_with(kDeleted)) {
      block.backingFile.resize(block.backingFile.size() - kDeleted.size());
    }
    facts.blocks.emplace(entry.filename().string(), std::move(block));
  }
  return facts;
}

}  // namespace kallowen
