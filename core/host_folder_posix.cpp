// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: folders by descriptor, each name opened and looked at relative to
// its folder's descriptor (openat, fstatat), never through a link below the top.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/host_folder.h"

namespace kallowen {
namespace {

// Device and inode together name one object, so two hard links to a file get equal ids although
// their names differ.
HostFileId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Can answer Link only for a mode read without following links, as List does with
// AT_SYMLINK_NOFOLLOW; a stat that follows would report the target's kind.
HostFolderEntry::Kind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return HostFolderEntry::Kind::Link;
  if (S_ISDIR(mode)) return HostFolderEntry::Kind::Folder;
  if (S_ISREG(mode)) return HostFolderEntry::Kind::File;
  return HostFolderEntry::Kind::Other;
}

// Why `name` in `folder` could not be opened as wanted: a link there now is
// SymbolicLink, something else than was listed SourceChanged.
Outcome RefusalOf(int folder, const std::string& name, const std::string& path, int error, bool wantFolder) {
  struct stat own {};
  // The entry itself is looked at because the open's errno alone does not tell a link from another
  // kind of entry. This call may overwrite errno, which is why the open's own error comes in as
  // `error`.
  if (fstatat(folder, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(own.st_mode)) return Outcome::Failure(Status::SymbolicLink, path);
    // A file found where a folder was wanted gives true != false, so SourceChanged. A socket where
    // a file was wanted gives false != false and falls through to OpenFailed.
    if (wantFolder != S_ISDIR(own.st_mode)) return Outcome::Failure(Status::SourceChanged, path);
  } else if (errno == ENOENT) {
    return Outcome::Failure(Status::SourceChanged, path, ENOENT);  // gone since the listing
  }
  return Outcome::Failure(Status::OpenFailed, path, error);
}

}  // namespace

HostFolder::~HostFolder() {
  if (descriptor_ >= 0) close(descriptor_);
}

Outcome HostFolder::OpenTop(const std::string& path, std::shared_ptr<HostFolder>& folder) {
  auto made = std::make_shared<HostFolder>();
  made->path_ = path;
  // No O_NOFOLLOW here, unlike in OpenFolder, so a link given as the top is followed; O_DIRECTORY
  // turns anything but a folder into ENOTDIR.
  made->descriptor_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (made->descriptor_ < 0) {
    const int error = errno;
    return Outcome::Failure(error == ENOTDIR ? Status::NotAByteStream : Status::OpenFailed, path, error);
  }
  struct stat info {};
  // Returning here drops `made`, whose destructor closes the descriptor; `folder` is assigned only
  // once everything has succeeded.
  if (fstat(made->descriptor_, &info) != 0) return Outcome::Failure(Status::OpenFailed, path, errno);
  made->id_ = IdOf(info);
  folder = std::move(made);
  return Outcome::Success();
}

Outcome HostFolder::OpenFolder(const std::string& name, std::shared_ptr<HostFolder>& child) {
  auto made = std::make_shared<HostFolder>();
  made->path_ = HostPathBelow(path_, name);
  made->descriptor_ =
      openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (made->descriptor_ < 0) return RefusalOf(descriptor_, name, made->path_, errno, true);
  struct stat info {};
  if (fstat(made->descriptor_, &info) != 0) return Outcome::Failure(Status::OpenFailed, made->path_, errno);
  made->id_ = IdOf(info);
  child = std::move(made);
  return Outcome::Success();
}

Outcome HostFolder::List(std::vector<HostEntry>& entries) const {
  entries.clear();
  // A listing of its own: the stream takes the descriptor it is given.
  const int listed = openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return Outcome::Failure(Status::ReadFailed, path_, errno);
  DIR* stream = fdopendir(listed);
  if (stream == nullptr) {
    const int error = errno;
    // fdopendir owns the descriptor only when it succeeds, so a failure must close it by hand;
    // otherwise closedir does.
    close(listed);
    return Outcome::Failure(Status::ReadFailed, path_, error);
  }
  Outcome outcome = Outcome::Success();
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // must be 0 before the call.
  errno = 0;
  while (const dirent* next = readdir(stream)) {
    const std::string name = next->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(descriptor_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // One name that cannot be looked at ends the listing as failed, with the entries gathered so
      // far left in `entries`.
      outcome = Outcome::Failure(Status::ReadFailed, HostPathBelow(path_, name), errno);
      break;
    }
    HostEntry entry{name, KindOf(info.st_mode), 0, LocalStampOf(info.st_mtime), IdOf(info)};
    if (entry.kind == HostFolderEntry::Kind::File) entry.sizeBytes = static_cast<std::uint64_t>(info.st_size);
    entries.push_back(std::move(entry));
    // The calls above may have left errno set, which would make a normal end look like a read
    // error.
    errno = 0;
  }
  // The ok() test keeps a failure from inside the loop from being replaced by this one.
  if (outcome.ok() && errno != 0) outcome = Outcome::Failure(Status::ReadFailed, path_, errno);
  closedir(stream);
  return outcome;
}

Outcome HostFolder::OpenFile(const std::string& name, StdioFile& file, HostEntry& facts) const {
  const std::string path = HostPathBelow(path_, name);
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; cleared below.
  const int fd = openat(descriptor_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return RefusalOf(descriptor_, name, path, errno, false);
  struct stat info {};
  Outcome refused = Outcome::Success();
  if (fstat(fd, &info) != 0) {
    refused = Outcome::Failure(Status::OpenFailed, path, errno);
  } else if (S_ISDIR(info.st_mode)) {
    // A read-only open of a folder succeeds without O_DIRECTORY, so a folder now under this name
    // is caught only here.
    refused = Outcome::Failure(Status::SourceChanged, path, EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    refused = Outcome::Failure(Status::SpecialFile, path);
  } else if (const int now = fcntl(fd, F_GETFL); now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    refused = Outcome::Failure(Status::OpenFailed, path, errno);
  }
  if (!refused.ok()) {
    // `refused` already holds its error code, so close cannot disturb it by changing errno.
    close(fd);
    return refused;
  }
  // Taken from the open descriptor, not the name, so length and identity belong to the file that
  // will be read even if the name is replaced meanwhile.
  facts = {name, HostFolderEntry::Kind::File, static_cast<std::uint64_t>(info.st_size), LocalStampOf(info.st_mtime),
           IdOf(info)};
  return file.Adopt(fd, path, "rb");
}

}  // namespace kallowen
