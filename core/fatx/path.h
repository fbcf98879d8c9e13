// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace kallowen {

// Paths on a FATX volume: '/'-separated, "/" the root. Empty names ("//", a
// leading or trailing '/') are skipped, so "", "/" and "/a/b/" are fine.

// The path's names in order.
std::vector<std::string_view> FatxPathNames(std::string_view path);
// "/a/b", whatever slashes the caller used; "/" for the root.
std::string NormalizedFatxPath(std::string_view path);
// The folder a normalized path's last name lies in; "/" for a name at the root and for the root.
std::string FatxParentOf(std::string_view normalized);
// `name` inside the normalized folder `folder`.
std::string JoinFatxPath(std::string_view folder, std::string_view name);

// What FATX allows a new entry `name` in the normalized folder `folder`, the
// one place the volume's changes ask it: a path of at most 240 bytes
// (PathTooLong), a name IsValidFatxName takes (BadName), a content below 4 GiB
// (FileTooLarge; 0 for a folder). Outcomes name the entry's path.
Outcome CheckNewFatxEntry(std::string_view folder, std::string_view name, std::uint64_t sizeBytes);

}  // namespace kallowen
