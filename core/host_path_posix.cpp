// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: a path's bytes go to the system as they are; no prefix, no limit of
// the program's own.
#include <cerrno>
#include <system_error>

#include "core/host_path.h"

namespace kallowen {

namespace fs = std::filesystem;

// Answers the host-path calls through std::filesystem's overloads that take an error_code, so a
// refusal by the system comes back as an Outcome with its errno instead of an exception. Text and
// path differ only in type here, and no conversion checks for UTF-8. The functions share no state.
// A question about one path follows links, while a folder listing reports the link itself.
fs::path HostPath(const std::string& utf8) { return fs::path(utf8); }

fs::path TypedPath(const std::string& utf8) { return fs::path(utf8); }

std::string Utf8OfHostPath(const fs::path& path) { return path.native(); }

std::string HostPathBelow(const std::string& folder, std::string_view relative) {
  // An empty folder adds no separator: "" and "a" give "a", where "/a" would name something in the
  // root.
  if (folder.empty() || folder.back() == '/') return folder + std::string(relative);
  return folder + "/" + std::string(relative);
}

HostFacts HostFactsOf(const std::string& utf8) {
  HostFacts facts;
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(utf8), error);
  // A status the system would not give has type none, which exists() also answers with false, so a
  // refused lookup ends here with its own errno.
  if (!fs::exists(status)) {
    facts.missing = Outcome::Failure(Status::OpenFailed, utf8, error && error.value() != 0 ? error.value() : ENOENT);
    return facts;
  }
  facts.kind = fs::is_directory(status)      ? HostFacts::Kind::Folder
               : fs::is_regular_file(status) ? HostFacts::Kind::File
                                             : HostFacts::Kind::Other;
  if (facts.kind == HostFacts::Kind::File) {
    const std::uintmax_t bytes = fs::file_size(fs::path(utf8), error);
    // On failure file_size returns the largest uintmax_t, so the size then stays 0.
    if (!error) facts.sizeBytes = bytes;
  }
  return facts;
}

Outcome MakeHostFolders(const std::string& folder) {
  std::error_code error;
  // The returned bool is also false for a folder that already existed; only the error tells
  // failure.
  fs::create_directories(fs::path(folder), error);
  if (error) return Outcome::Failure(Status::OpenFailed, folder, error.value());
  return Outcome::Success();
}

Outcome ListHostFolder(const std::string& folder, std::vector<HostFolderEntry>& entries) {
  entries.clear();
  std::error_code error;
  for (fs::directory_iterator walk(fs::path(folder), error), end; !error && walk != end; walk.increment(error)) {
    HostFolderEntry entry{walk->path().filename().native(), HostFolderEntry::Kind::Other};
    const fs::file_status own = walk->symlink_status(error);
    if (error) return Outcome::Failure(Status::ReadFailed, HostPathBelow(folder, entry.name), error.value());
    if (fs::is_symlink(own)) {
      entry.kind = HostFolderEntry::Kind::Link;
    } else if (fs::is_directory(own)) {
      entry.kind = HostFolderEntry::Kind::Folder;
    } else if (fs::is_regular_file(own)) {
      entry.kind = HostFolderEntry::Kind::File;
    }
    entries.push_back(std::move(entry));
  }
  // A failed increment turns the iterator into the end one, so leaving the loop does not prove a
  // full listing.
  if (error) return Outcome::Failure(Status::ReadFailed, folder, error.value());
  return Outcome::Success();
}

}  // namespace kallowen
