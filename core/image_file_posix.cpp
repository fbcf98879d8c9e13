// SPDX-License-Identifier: GPL-3.0-or-later
// Placing an image file on POSIX systems. A name is looked at once, inside a
// folder held open, without following a link; what that look found is what
// gets written, so another user who swaps the name for a link meanwhile (in a
// sticky, world-writable folder such as /tmp) cannot turn the save against a
// file of the saver's. A link is followed only by an open the kernel checks
// (fs.protected_symlinks), and only where that rule allows it even when the
// setting is off; the save then acts on that descriptor.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "core/image_file_parts.h"
#include "core/interrupt_cleanup.h"

namespace kallowen {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A path cut into its folder and its last name: "a/b/out.img" → "a/b", "out.img";
// "out.img" → ".", "out.img"; "/out.img" → "/", "out.img".
struct Place {
  std::string folder;
  std::string leaf;
};
Place Split(const std::string& path) {
  const std::size_t separator = path.rfind('/');
  if (separator == std::string::npos) return {".", path};
  std::size_t folderEnd = separator;
  while (folderEnd > 0 && path[folderEnd - 1] == '/') --folderEnd;
  // "/out.img" and "//out.img": the root folder.
  return {folderEnd == 0 ? std::string(1, '/') : path.substr(0, folderEnd), path.substr(separator + 1)};
}

// The path a descriptor's file was reached by, as the kernel keeps it.
std::optional<std::string> KernelPathOf(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string path(4096, '\0');
  const ssize_t length = readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// Creates `name` in `folder`, failing if anything by that name exists (a link
// included). Replacing `like`, the new file has its permission bits from the
// start, and its owner and group where the process may give them; all set
// through the descriptor.
Outcome CreateLikeAt(StdioFile& file, int folder, const std::string& name, const struct stat* like) {
  // The old file's bits from the first moment: the umask may only narrow them,
  // and fchmod below widens them back to exactly the old ones.
  const mode_t mode = like != nullptr ? (like->st_mode & 0777) : 0666;
  const int descriptor = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (descriptor < 0) return Outcome::Failure(Status::OpenFailed, name, errno);
  if (like != nullptr) {
    // Owner first: a change of owner clears the set-user-ID and set-group-ID
    // bits, which the fchmod then restores. Only root may give a file away
    // (EPERM otherwise), and then the file stays the writer's.
    const bool owned = fchown(descriptor, like->st_uid, like->st_gid) == 0 || errno == EPERM;
    if (!owned || fchmod(descriptor, like->st_mode & 07777) != 0) {
      const int error = errno;
      close(descriptor);
      unlinkat(folder, name.c_str(), 0);
      return Outcome::Failure(Status::OpenFailed, name, error);
    }
  }
  return file.Adopt(descriptor, name);
}

void SyncFolder(int folder) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The whole image goes into a new file in `folder`, which replaces `leaf`
// there only once it is complete and on disk: a failed or interrupted save
// leaves an existing file as it was, and no temporary file behind. The rename
// replaces whatever the name holds by then and never writes through it.
Outcome ReplaceAt(const OutputContent& content, const std::string& target,
                  const Descriptor& folder, const std::string& folderName, const std::string& leaf,
                  const struct stat* old) {
  StdioFile file;
  PendingTemporary pending;
  std::string temporary;
  Outcome opened;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryNameFor(leaf);
    InterruptsHeld held;
    opened = CreateLikeAt(file, folder.get(), temporary, old);
    if (opened.ok()) pending.Set(folder.get(), temporary.c_str());
    if (opened.ok() || opened.osError != EEXIST) break;
  }
  if (!opened.ok()) {
    // The name is ours and new: what failed is the folder (its rights, a
    // read-only or full file system), not the file the user named.
    return Outcome::Failure(Status::CannotCreateInFolder, folderName, opened.osError);
  }

  Outcome written = WriteAndFlush(content, file);
  if (written.ok()) {
    InterruptsHeld held;
    if (renameat(folder.get(), temporary.c_str(), folder.get(), leaf.c_str()) == 0) {
      pending.Clear();
      SyncFolder(folder.get());
      return Outcome::Success();
    }
    written = Outcome::Failure(Status::ReplaceFailed, target, errno);
  }
  (void)file.Close();  // the write already failed; its outcome is the one to report
  {
    InterruptsHeld held;
    unlinkat(folder.get(), temporary.c_str(), 0);
    pending.Clear();
  }
  written.path = target;
  return written;
}

// A link led to the regular file `followed`: replace that file, in its own
// folder, if the name the kernel reached it by still holds it.
Outcome ReplaceLinked(const OutputContent& content, const std::string& target,
                      const Descriptor& followed, const struct stat& info) {
  const std::optional<std::string> reached = KernelPathOf(followed.get());
  if (!reached || reached->empty() || reached->front() != '/') {
    return Outcome::Failure(Status::OpenFailed, target, ENOENT);
  }
  const Place place = Split(*reached);
  const Descriptor folder(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok()) return Outcome::Failure(Status::OpenFailed, target, errno);
  struct stat now {};
  if (fstatat(folder.get(), place.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
    return Outcome::Failure(Status::OpenFailed, target, ESTALE);  // moved meanwhile: replace nothing
  }
  return ReplaceAt(content, target, folder, place.folder, place.leaf, &info);
}

// The kernel's rule for a link in a sticky, world-writable folder
// (fs.protected_symlinks), kept here as well since that setting may be off:
// such a link is followed only if it is the saver's or the folder owner's.
// Nobody else may move or replace such a link there (the sticky bit), so the
// name, followed next, still holds the very link looked at.
bool MayFollow(const Descriptor& folder, const struct stat& link) {
  struct stat place {};
  if (fstat(folder.get(), &place) != 0) return false;
  const bool openToAll = (place.st_mode & S_ISVTX) != 0 && (place.st_mode & S_IWOTH) != 0;
  return !openToAll || link.st_uid == geteuid() || link.st_uid == place.st_uid;
}

// A character device, a FIFO or a socket: written in place, write-only (a
// pipe whose reader leaves then fails the write), through a new open of the
// very file that was looked at, never of its name.
Outcome WriteThrough(const OutputContent& content, const std::string& target,
                     const Descriptor& looked) {
  char reopen[32];
  std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", looked.get());
  const int fd = open(reopen, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Outcome::Failure(Status::OpenFailed, target, errno);
  StdioFile file;
  if (Outcome adopted = file.Adopt(fd, target, "wb"); !adopted.ok()) return adopted;
  return WriteAndFlush(content, file);
}

}  // namespace

// Filling fresh memory costs a page fault per 4 KiB page, which dominates
// loading a 32 MB image on some machines; asking for huge pages for the
// buffer's 2 MiB-aligned interior takes one fault per 2 MiB. Advice only.
void AdviseHugePages(std::uint8_t* bytes, std::uint64_t length) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(bytes) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes) + length) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

Outcome OpenImageInput(StdioFile& file, const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; cleared below.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return Outcome::Failure(Status::OpenFailed, path, errno);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Outcome::Failure(Status::OpenFailed, path, errno);
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    return Outcome::Failure(Status::NotAByteStream, path, S_ISDIR(info.st_mode) ? EISDIR : 0);
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Outcome::Failure(Status::OpenFailed, path, errno);
  }
  return file.Adopt(fd.Release(), path, "rb");
}

Outcome CreateOutputFile(const std::string& target, const OutputContent& content) {
  const Place place = Split(target);
  if (place.leaf.empty() || place.leaf == "." || place.leaf == "..") {
    return Outcome::Failure(Status::OpenFailed, target, EISDIR);
  }
  const Descriptor folder(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok()) return Outcome::Failure(Status::OpenFailed, target, errno);

  // O_PATH opens nothing for reading or writing: a device's driver is not
  // woken, a FIFO does not wait for a reader.
  Descriptor looked(openat(folder.get(), place.leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!looked.ok()) {
    if (errno == ENOENT) return ReplaceAt(content, target, folder, place.folder, place.leaf, nullptr);
    return Outcome::Failure(Status::OpenFailed, target, errno);
  }
  struct stat info {};
  if (fstat(looked.get(), &info) != 0) return Outcome::Failure(Status::OpenFailed, target, errno);
  if (S_ISLNK(info.st_mode)) {
    if (!MayFollow(folder, info)) return Outcome::Failure(Status::OpenFailed, target, EACCES);
    // Followed once, by the kernel, under its rules for links in sticky
    // folders. A dangling link (ENOENT) or a loop (ELOOP) is refused, as cp
    // refuses it, rather than replaced by a file.
    Descriptor followed(openat(folder.get(), place.leaf.c_str(), O_PATH | O_CLOEXEC));
    if (!followed.ok() || fstat(followed.get(), &info) != 0) {
      return Outcome::Failure(Status::OpenFailed, target, errno);
    }
    if (S_ISREG(info.st_mode)) return ReplaceLinked(content, target, followed, info);
    looked = std::move(followed);
  }
  if (S_ISREG(info.st_mode)) return ReplaceAt(content, target, folder, place.folder, place.leaf, &info);
  if (S_ISDIR(info.st_mode)) return Outcome::Failure(Status::OpenFailed, target, EISDIR);
  // A drive is written only by the stick write, with its checks.
  if (S_ISBLK(info.st_mode)) return Outcome::Failure(Status::TargetIsDevice, target);
  return WriteThrough(content, target, looked);
}

}  // namespace kallowen
