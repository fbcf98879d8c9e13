// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/path.h"

#include <algorithm>

#include "core/fatx/dir_entry.h"
#include "core/fatx/format.h"

namespace kallowen {

// Handles volume paths purely as text, reading nothing from the medium. The split returns views
// into the caller's string, which must outlive them; normalizing rebuilds a path from those names,
// and the parent and join steps rely on that normalized form.
std::vector<std::string_view> FatxPathNames(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) names.push_back(path.substr(at, slash - at));
    // With no slash left, `slash` is the path's size, so this steps past it and ends the loop.
    at = slash + 1;
  }
  return names;
}

std::string NormalizedFatxPath(std::string_view path) {
  std::string out;
  for (const std::string_view name : FatxPathNames(path)) {
    out += '/';
    out += name;
  }
  return out.empty() ? "/" : out;
}

std::string FatxParentOf(std::string_view normalized) {
  const std::size_t slash = normalized.rfind('/');
  // For "/a" the slash is at 0 and the cut would be empty, hence "/".
  return slash == 0 || slash == std::string_view::npos ? "/" : std::string(normalized.substr(0, slash));
}

std::string JoinFatxPath(std::string_view folder, std::string_view name) {
  // The root adds nothing, so "a" in it gives "/a", not "//a".
  std::string out(folder == "/" ? "" : folder);
  out += '/';
  out += name;
  return out;
}

Outcome CheckNewFatxEntry(std::string_view folder, std::string_view name, std::uint64_t sizeBytes) {
  const std::string path = JoinFatxPath(folder, name);
  // The leading '/' is not counted; the join always adds one, so the subtraction cannot wrap.
  if (path.size() - 1 > kFatxMaxPathBytes) return Outcome::Failure(Status::PathTooLong, path);
  if (!IsValidFatxName(name)) return Outcome::Failure(Status::BadName, path);
  if (sizeBytes > kFatxMaxFileBytes) return Outcome::Failure(Status::FileTooLarge, path);
  return Outcome::Success();
}

}  // namespace kallowen
