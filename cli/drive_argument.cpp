/*
 * Turns a drive argument into a volume path: a letter is looked up in the drive list and must be
 * there, while anything else is kept as a path even when no listed drive matches it.
 */
#include "cli/drive_argument.h"
#include "core/host_path.h"
#include "text/format_size.h"

#include <filesystem>

namespace kallowen::cli {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SamePath(const std::string& a, const std::string& b) {
  // Equal strings match even when neither path exists. Otherwise the file system decides, which
  // also matches a symbolic link to the device; an error counts as no match.
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(HostPath(a), HostPath(b), error) && !error;
}

}  // namespace

bool LooksLikeDriveLetter(const std::string& argument) {
  const bool letter = !argument.empty() && ((argument[0] >= 'a' && argument[0] <= 'z') ||
                                            (argument[0] >= 'A' && argument[0] <= 'Z'));
  return letter && (argument.size() == 1 || (argument.size() == 2 && argument[1] == ':'));
}

std::optional<DriveTarget> ResolveDrive(const std::string& argument, const DriveList& list) {
  if (LooksLikeDriveLetter(argument)) {
    const Drive* drive = list.Find(Lower(argument[0]));
    if (drive == nullptr) return std::nullopt;
    return DriveTarget{drive->volumePath, *drive};
  }
  DriveTarget target{argument, std::nullopt};
  for (const Drive& drive : list.drives) {
    // Only the list entry is taken over; volumePath stays as the user typed it.
    if (SamePath(drive.volumePath, argument)) target.listed = drive;
  }
  return target;
}

std::string DescribeDrive(const DriveTarget& target, std::uint64_t sizeBytes) {
  std::string text = target.volumePath + " (" + FormatSize(sizeBytes);
  if (target.listed && !target.listed->model.empty()) {
    text += ", " + target.listed->model;
  } else {
    text += ", model unknown";
  }
  return text + ")";
}

}  // namespace kallowen::cli
