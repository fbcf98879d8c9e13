// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows only: saving by name. POSIX systems save within an open folder
// instead (image_file_posix.cpp), so that a name is looked at once; these
// calls have no definition there. Defined in stdio_file_windows.cpp.

#include <string>

#include "core/outcome.h"
#include "core/stdio_file.h"

namespace kallowen {

// Creates `path` for reading and writing, failing if anything by that name
// exists (the clash as EEXIST, as on POSIX). Windows keeps no owner or mode
// bits beyond read-only, so `like` gives the new file nothing. The file may
// be deleted while open: the console control handler removes it that way.
Outcome CreateLike(StdioFile& file, const std::string& path, const FileFacts& like);

// Renames `from` over `to`, replacing it in one step.
Outcome RenameOver(const std::string& from, const std::string& to);

void RemoveFile(const std::string& path);

// `path` with its symbolic links resolved; `path` itself where that fails
// (on Windows always: the open follows a link itself).
std::string ResolveLinks(const std::string& path);

// Makes a rename inside `directory` durable. Best effort: returns nothing
// (Windows has nothing to do: MoveFileExW writes through).
void SyncDirectory(const std::string& directory);

}  // namespace kallowen
