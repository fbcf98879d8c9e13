// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Host paths as the system's calls take them. Inside the program a path is
// UTF-8 as the user typed it; the system's own form is made at the call, and
// messages keep showing the typed one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace kallowen {

// The path std::filesystem's calls take for `utf8`. POSIX: the bytes as they
// are. Windows: UTF-16 through WindowsPath, so a path whose full path (the
// working folder put in front of a relative one) is past the plain form's
// limit is made absolute and carries "\\?\", and works at any length; text
// that is not UTF-8 turns into U+FFFD and names no file.
std::filesystem::path HostPath(const std::string& utf8);

// `utf8` as typed, for taking apart (its folder, its last name, its normal
// form) and for messages; never for a call on the system, which takes HostPath.
std::filesystem::path TypedPath(const std::string& utf8);

// UTF-8 of a host path, for messages and for taking names apart: without a
// "\\?\" prefix, which nobody types ("\\?\UNC\" goes back to "\\").
std::string Utf8OfHostPath(const std::filesystem::path& path);

// `relative` ("a/b", '/' between names) below `folder`, both UTF-8, joined by
// the host's separator unless `folder` ends in one; the host's separator
// between the names of `relative` too.
std::string HostPathBelow(const std::string& folder, std::string_view relative);

// What a host path names, links followed. On Windows the system is asked
// directly: std::filesystem's status, file_size and create_directories go
// through the C runtime's stat, whose name check refuses the "?" of "\\?\".
struct HostFacts {
  enum class Kind { Missing, File, Folder, Other };
  Kind kind = Kind::Missing;
  std::uint64_t sizeBytes = 0;  // a regular file's length
  // For Missing: OpenFailed with the system's reason (no such file, or why it
  // could not be asked).
  Outcome missing = Outcome::Success();
};
HostFacts HostFactsOf(const std::string& utf8);

// Makes `folder` and the folders on the way to it, as create_directories
// does; OpenFailed on `folder` with the system's error where one cannot be.
Outcome MakeHostFolders(const std::string& folder);

// One name in a host folder and what it is; a link is not followed (on
// Windows a symbolic link or a junction is one).
struct HostFolderEntry {
  enum class Kind { File, Folder, Link, Other };
  std::string name;  // UTF-8
  Kind kind = Kind::Other;
};

// The names in `folder` ("." and ".." left out), at any length of its path:
// the C runtime's folder listing under std::filesystem stops at MAX_PATH on
// Windows. ReadFailed with the system's error where it cannot be read.
Outcome ListHostFolder(const std::string& folder, std::vector<HostFolderEntry>& entries);

}  // namespace kallowen
