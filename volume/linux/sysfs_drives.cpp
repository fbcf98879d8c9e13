#include "volume/linux/sysfs_drives.h"

#include "text/display_text.h"
#include "text/format_size.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

namespace kallowen {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxLetters = 26;
constexpr std::uint64_t kSysfsSectorBytes = 512;  // sysfs counts `size` in 512-byte units, whatever the device's sectors

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The first line of a small sysfs attribute, trimmed; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return Trim(line);
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "8:16" as the kernel writes a device number in `dev`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseDeviceNumber(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto major = ParseNumber(std::string_view(text).substr(0, colon));
  const auto minor = ParseNumber(std::string_view(text).substr(colon + 1));
  if (!major || !minor) return std::nullopt;
  return std::pair{*major, *minor};
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Kernel name -> file-system label, from the links in <dev>/disk/by-label.
std::map<std::string, std::string> LabelsByName(const fs::path& devDir) {
  std::vector<fs::path> links;
  std::error_code error;
  for (fs::directory_iterator it(devDir / "disk" / "by-label", error), end; !error && it != end;
       it.increment(error)) {
    links.push_back(it->path());
  }
  std::sort(links.begin(), links.end());  // the same answer whatever order the folder lists them in
  std::map<std::string, std::string> labels;
  for (const fs::path& link : links) {
    const fs::path target = fs::read_symlink(link, error);  // "../../sdb1"
    if (error || target.filename().empty()) continue;
    labels.emplace(target.filename().string(), UnescapeUdevName(link.filename().string()));
  }
  return labels;
}

struct Candidate {
  std::string name;
  std::uint64_t sizeBytes = 0;
  std::string model;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> deviceNumber;
  bool removable = false;
};

// A disk the kernel marks removable, or one on a USB bus (sticks that call
// themselves fixed, card readers); a partition as its disk. The device's
// folder under devices/ names the buses it hangs from.
bool IsRemovable(const fs::path& entry) {
  std::error_code error;
  const fs::path device = fs::canonical(entry, error);
  if (error) return false;
  const fs::path disk = fs::exists(device / "partition", error) ? device.parent_path() : device;
  if (ReadAttribute(disk / "removable") == "1") return true;
  for (const fs::path& step : disk) {
    if (StartsWith(step.string(), "usb")) return true;
  }
  return false;
}

std::optional<Candidate> ReadCandidate(const fs::path& entry) {
  Candidate candidate;
  candidate.name = entry.filename().string();
  if (StartsWith(candidate.name, "ram") || StartsWith(candidate.name, "zram")) return std::nullopt;

  const auto sectors = ReadAttribute(entry / "size");
  const auto size = sectors ? ParseNumber(*sectors) : std::nullopt;
  if (!size || *size == 0) return std::nullopt;  // no medium
  if (ReadAttribute(entry / "ro") != "0") return std::nullopt;  // read-only, or cannot tell

  candidate.sizeBytes = *size * kSysfsSectorBytes;
  candidate.model = ReadAttribute(entry / "device" / "model").value_or("");
  if (const auto dev = ReadAttribute(entry / "dev")) candidate.deviceNumber = ParseDeviceNumber(*dev);
  candidate.removable = IsRemovable(entry);
  return candidate;
}

// "cciss!c0d0" is the kernel's way of writing the node /dev/cciss/c0d0.
std::string NodeName(std::string name) {
  std::replace(name.begin(), name.end(), '!', '/');
  return name;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Compare the runs of digits as numbers: by length without leading zeros, then digit by digit.
      std::size_t endA = i, endB = j;
      while (endA < a.size() && digit(a[endA])) ++endA;
      while (endB < b.size() && digit(b[endB])) ++endB;
      std::size_t startA = i, startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      const std::string_view numberA = a.substr(startA, endA - startA), numberB = b.substr(startB, endB - startB);
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      if (endA - i != endB - j) return endA - i < endB - j;  // "01" after "1": a stable, total order
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

std::string UnescapeUdevName(const std::string& name) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
        hex(name[i + 3]) >= 0) {
      out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

DriveList ListDrivesFrom(const fs::path& sysfsRoot, const fs::path& devDir,
                         std::optional<std::uint64_t> workingDirDevice) {
  std::vector<Candidate> candidates;
  std::error_code error;
  for (fs::directory_iterator it(sysfsRoot / "class" / "block", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (!fs::is_directory(it->path(), ignored)) continue;  // follows the links sysfs keeps there
    if (auto candidate = ReadCandidate(it->path())) candidates.push_back(std::move(*candidate));
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return NaturalLess(a.name, b.name); });
  if (candidates.size() > kMaxLetters) candidates.resize(kMaxLetters);

  const std::map<std::string, std::string> labels = LabelsByName(devDir);
  DriveList list;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    Drive drive;
    drive.letter = static_cast<char>('a' + i);
    drive.name = candidate.name;
    drive.volumePath = (devDir / NodeName(candidate.name)).string();
    drive.sizeBytes = candidate.sizeBytes;
    drive.model = candidate.model;
    drive.removable = candidate.removable;
    if (drive.model.empty()) {
      if (const auto label = labels.find(candidate.name); label != labels.end()) drive.model = label->second;
    }
    drive.model = EscapeForDisplay(drive.model);
    // The size before the model: a narrow list cuts the end, and the size tells a stick from a disk.
    drive.text = std::string(1, drive.letter) + ": " + drive.name + "  " + FormatSize(drive.sizeBytes);
    if (!drive.model.empty()) drive.text += "  " + drive.model;

    if (list.initial < 0 && workingDirDevice && candidate.deviceNumber &&
        candidate.deviceNumber->first == major(static_cast<dev_t>(*workingDirDevice)) &&
        candidate.deviceNumber->second == minor(static_cast<dev_t>(*workingDirDevice))) {
      list.initial = static_cast<int>(i);
    }
    list.drives.push_back(std::move(drive));
  }
  if (list.initial < 0 && !list.drives.empty()) list.initial = 0;
  return list;
}

}  // namespace kallowen
