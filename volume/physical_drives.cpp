// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/physical_drives.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "text/display_text.h"
#include "text/format_size.h"

namespace kallowen {
namespace {

// Devices pad their vendor and product fields with blanks.
std::string Trimmed(const std::string& text) {
  // Only the space character counts as padding; "  WDC X  " has first = 2 and last = 6, so 5
  // characters are kept.
  const std::size_t first = text.find_first_not_of(' ');
  // All blanks or empty: without this return, substr would get npos as its start and throw.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string PhysicalDrivePath(std::uint32_t number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

std::optional<std::uint32_t> PhysicalDriveNumber(const std::string& path) {
  constexpr std::string_view kPrefix = "\\\\.\\physicaldrive";
  // The bare prefix is refused here, so the digit loop below runs at least once and 0 is returned
  // only for written zeros.
  if (path.size() <= kPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    // kPrefix is all lower case, so only the path's side is folded. The cast matters because
    // tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(path[i])) != kPrefix[i]) return std::nullopt;
  }
  std::uint32_t number = 0;
  for (std::size_t i = kPrefix.size(); i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return std::nullopt;
    // For "12", number goes 0, 1, then 1 * 10 + 2 = 12.
    number = number * 10 + static_cast<std::uint32_t>(path[i] - '0');
  }
  return number;
}

std::vector<Drive> PhysicalConsoleDisks(std::vector<PhysicalDriveFacts> facts) {
  std::sort(facts.begin(), facts.end(),
            [](const PhysicalDriveFacts& a, const PhysicalDriveFacts& b) { return a.number < b.number; });
  std::vector<Drive> drives;
  for (const PhysicalDriveFacts& fact : facts) {
    // A letter excludes the drive even when a console disk was found on it, so it is not listed
    // twice.
    if (fact.sizeBytes == 0 || fact.holdsALetter || !(fact.consoleDisk || fact.locked)) continue;
    Drive drive;
    drive.volumePath = PhysicalDrivePath(fact.number);
    drive.name = "PhysicalDrive" + std::to_string(fact.number);
    drive.model = EscapeForDisplay(Trimmed(fact.model));
    drive.sizeBytes = fact.sizeBytes;
    drive.removable = fact.removable;
    drive.text = drive.volumePath + "  " + FormatSize(drive.sizeBytes);
    // Without a model the text ends after the size, with no trailing blanks.
    if (!drive.model.empty()) drive.text += "  " + drive.model;
    drives.push_back(std::move(drive));
  }
  return drives;
}

}  // namespace kallowen
