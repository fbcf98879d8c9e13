// SPDX-License-Identifier: GPL-3.0-or-later
#include "volume/linux/unit_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/fatx/dir_entry.h"

namespace kallowen {
namespace {

// Serves file system calls on a FATX volume and turns the engine's outcomes into negative errnos.
// Open and Create hand out handles to entries in `files_`. A handle reads straight from the volume
// until its first write or truncation, when Gather gives it a temporary file that then answers its
// reads and writes. Put sends those bytes back as one whole file, from Flush, Release or a
// truncation by path. Renames and removals also update the open handles, since Put goes by the
// path they hold. Nothing here takes a lock, so calls must come one at a time.
constexpr std::uint64_t kCopyBytes = 1u << 20;

// FATX keeps local time (core/fatx_time.h); a stamp never set has no day 0.
std::time_t SecondsOf(FatxStamp stamp, std::time_t whenUnset) {
  // A date of 0 means no stamp was set. A stamp that cannot be turned into a time gets the same
  // fallback.
  if (stamp.date == 0) return whenUnset;
  return LocalSecondsOf(stamp).value_or(whenUnset);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// FATX's limits on a new name, as the errors tools understand: the engine
// calls both a long name and a bad character a bad name.
int NewNameError(const std::string& path) {
  // The leading slash does not count toward the path limit, hence the - 1; `path` must not be
  // empty.
  if (LastName(path).size() > kFatxMaxNameBytes || path.size() - 1 > kFatxMaxPathBytes) return -ENAMETOOLONG;
  return 0;
}

// `path` is `folder` or inside it, names compared as FATX does.
bool AtOrInside(const std::string& path, const std::string& folder) {
  // The length test comes first, so the prefix compared is exactly as long as `folder`.
  if (path.size() < folder.size() || !SameFatxName(std::string_view(path).substr(0, folder.size()), folder)) {
    return false;
  }
  // The next character must be a slash: "/ab" begins with "/a" but is not inside it, while "/a/b"
  // is.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// The gathered bytes of an open file, read as the engine puts a file.
class GatheredSource final : public ByteSource {
 public:
  // The descriptor is only borrowed: whoever holds the OpenFile closes it, after the put is over.
  GatheredSource(int fd, std::uint64_t sizeBytes) : fd_(fd), sizeBytes_(sizeBytes) {}
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      // pread may return fewer bytes than asked, so the loop goes on from `done` until the span is
      // full.
      const ssize_t n = pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 means the file ended before the span was filled. That is a failure too, with
      // no errno to report, because the engine was promised `sizeBytes_` bytes.
      if (n <= 0) return Outcome::Failure(Status::ReadFailed, "", n < 0 ? errno : 0);
      done += static_cast<std::size_t>(n);
    }
    return Outcome::Success();
  }

 private:
  int fd_;
  std::uint64_t sizeBytes_;
};

// Writes at given offsets into a descriptor it does not own. Both Gather, copying from the volume,
// and Write, taking a caller's bytes, go through it, so a partial pwrite is continued in one
// place.
class GatheringSink final : public ByteSink {
 public:
  explicit GatheringSink(int fd) : fd_(fd) {}
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A pwrite that takes nothing sets no errno, so it is reported as a full disk instead of
      // being retried forever.
      if (n <= 0) return Outcome::Failure(Status::WriteFailed, "", n < 0 ? errno : ENOSPC);
      done += static_cast<std::size_t>(n);
    }
    return Outcome::Success();
  }

 private:
  int fd_;
};

// A file nobody can name, gone with its last descriptor, even after a kill -9.
int UnnamedFile(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these two errors lead to the fallback: EOPNOTSUPP from a file system without O_TMPFILE,
  // EISDIR from a kernel that does not know the flag. Others, such as a missing folder, are
  // returned as they are.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd < 0 ? -errno : fd;
  std::string name = folder + "/kallowen-mount.XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so `name` must be a modifiable string,
  // and unlink then gets the real name.
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -errno;
  unlink(name.c_str());
  return named;
}

}  // namespace

// Returns a positive errno, which callers negate; Ok gives 0, so `return -ErrnoFor(...)` also
// serves for success. Statuses without a counterpart here become EIO.
int ErrnoFor(const Outcome& outcome) {
  switch (outcome.status) {
    case Status::Ok: return 0;
    case Status::NotFound: return ENOENT;
    case Status::AlreadyExists: return EEXIST;
    case Status::BadName: return EINVAL;
    case Status::PathTooLong: return ENAMETOOLONG;
    case Status::NotAFolder: return ENOTDIR;
    case Status::IsAFolder: return EISDIR;
    case Status::FolderNotEmpty: return ENOTEMPTY;
    case Status::FileTooLarge: return EFBIG;
    case Status::VolumeFull:
    case Status::FolderFull: return ENOSPC;
    case Status::ReadOnlyVolume: return EROFS;
    default: return EIO;
  }
}

// FATX entries carry no owner, so the user and group of this process are taken once and reported
// for all files. The mount time stands in for stamps that were never set.
UnitFiles::UnitFiles(FatxVolume& volume, bool readOnly, std::string tempFolder)
    : volume_(volume),
      readOnly_(readOnly),
      tempFolder_(std::move(tempFolder)),
      owner_(getuid()),
      group_(getgid()),
      mountedAt_(std::time(nullptr)) {}

// Closes the temporary files without putting them: an error could no longer reach anyone here.
// Changes are saved by Flush or Release before this.
UnitFiles::~UnitFiles() {
  for (auto& [handle, file] : files_) {
    if (file->gathered >= 0) close(file->gathered);
  }
}

// The pointer stays good until Release erases the handle, as the map owns the OpenFile on the
// heap.
UnitFiles::OpenFile* UnitFiles::Find(std::uint64_t handle) {
  const auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second.get();
}

// Finds bytes waiting to be put for this path, whichever handle holds them. If several do, the
// lowest handle, the one opened first, is returned.
UnitFiles::OpenFile* UnitFiles::ChangedFileAt(const std::string& path) {
  for (auto& [handle, file] : files_) {
    if (file->changed && !file->removed && SameFatxName(file->path, path)) return file.get();
  }
  return nullptr;
}

// Handles count up from 1 and are not reused, so 0 can mean "no handle" throughout.
std::uint64_t UnitFiles::Register(OpenFile file) {
  const std::uint64_t handle = nextHandle_++;
  files_[handle] = std::make_unique<OpenFile>(std::move(file));
  return handle;
}

int UnitFiles::Room(std::uint64_t newBytes) const {
  if (newBytes > kFatxMaxFileBytes) return -EFBIG;
  // The whole new file's clusters are taken before the old one's are freed.
  const std::uint64_t cluster = volume_.Geometry().clusterBytes;
  // Rounds up to whole clusters: with 16384-byte clusters, 16385 bytes need (16385 + 16383) /
  // 16384 = 2, and 0 bytes need none.
  if ((newBytes + cluster - 1) / cluster > volume_.FreeClusters()) return -ENOSPC;
  return 0;
}

int UnitFiles::GetAttr(const std::string& path, struct stat& st, std::uint64_t handle) {
  st = {};
  st.st_uid = owner_;
  st.st_gid = group_;
  st.st_blksize = static_cast<blksize_t>(volume_.Geometry().clusterBytes);
  FatxEntry entry;
  // A failed lookup is final only without an open handle. With one, a blank entry is used and the
  // size comes from the handle below.
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) {
    OpenFile* file = handle != 0 ? Find(handle) : nullptr;
    if (file == nullptr) return -ErrnoFor(outcome);
    entry = FatxEntry{};  // open, but removed from the volume
  }
  if (entry.IsFolder()) {
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
  } else {
    st.st_mode = S_IFREG | 0644;
    st.st_nlink = 1;
    st.st_size = entry.sizeBytes;
    const OpenFile* file = handle != 0 ? Find(handle) : nullptr;
    // This handle's own changes count first, then those of another handle on the same path, so a
    // stat by path also sees a size not yet put.
    if (file == nullptr || !file->changed) file = ChangedFileAt(path);
    if (file != nullptr && file->changed) st.st_size = static_cast<off_t>(file->sizeBytes);
  }
  // Takes write permission from everyone: 0644 becomes 0444, and a folder's 0755 becomes 0555.
  if (entry.attributes & kFatxReadOnly) st.st_mode &= ~static_cast<mode_t>(0222);
  const std::uint64_t cluster = volume_.Geometry().clusterBytes;
  // st_blocks counts 512-byte units whatever the cluster size. One byte in a 16384-byte cluster
  // takes 16384 / 512 = 32 of them.
  st.st_blocks = static_cast<blkcnt_t>((static_cast<std::uint64_t>(st.st_size) + cluster - 1) / cluster * cluster / 512);
  // FATX keeps no time of a status change: the creation time stands in for it.
  st.st_mtime = SecondsOf(entry.times.modified, mountedAt_);
  st.st_atime = SecondsOf(entry.times.accessed, mountedAt_);
  st.st_ctime = SecondsOf(entry.times.created, mountedAt_);
  return 0;
}

// Appends to `names` and leaves out "." and "..", which the FUSE callback adds itself.
int UnitFiles::ListFolder(const std::string& path, std::vector<std::string>& names) {
  std::vector<FatxEntry> entries;
  if (const Outcome outcome = volume_.List(path, entries); !outcome.ok()) return -ErrnoFor(outcome);
  for (const FatxEntry& entry : entries) {
    // A damaged entry's name that no path can carry is left out.
    if (entry.name.find_first_of(std::string("/\0", 2)) != std::string::npos || entry.name == "." ||
        entry.name == "..") {
      continue;
    }
    names.push_back(entry.name);
  }
  return 0;
}

// Sizes are counted in clusters. Bytes still gathered in temporary files do not lower the free
// count until they are put.
int UnitFiles::StatFs(struct statvfs& st) {
  st = {};
  st.f_bsize = volume_.Geometry().clusterBytes;
  st.f_frsize = volume_.Geometry().clusterBytes;
  st.f_blocks = volume_.Geometry().lastCluster;
  st.f_bfree = volume_.FreeClusters();
  st.f_bavail = volume_.FreeClusters();
  st.f_namemax = kFatxMaxNameBytes;
  return 0;
}

int UnitFiles::MakeFolder(const std::string& path, mode_t) {
  if (const int error = NewNameError(path)) return error;
  return -ErrnoFor(volume_.MakeFolder(path, FatxTimes::AllAt(NowStamp())));
}

int UnitFiles::RemoveFile(const std::string& path) {
  FatxEntry entry;
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  if (entry.IsFolder()) return -EISDIR;
  // The volume comes first: if the removal fails, the open handles stay unmarked and their changes
  // can still be put.
  if (const Outcome outcome = volume_.Remove(path, false); !outcome.ok()) return -ErrnoFor(outcome);
  for (auto& [handle, file] : files_) {
    if (SameFatxName(file->path, path)) file->removed = true;
  }
  return 0;
}

int UnitFiles::RemoveFolder(const std::string& path) {
  FatxEntry entry;
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  if (!entry.IsFolder()) return -ENOTDIR;
  // The root is always a folder, so it passes the test above and has to be refused here.
  if (path == "/") return -EBUSY;
  return -ErrnoFor(volume_.Remove(path, false));
}

int UnitFiles::Rename(const std::string& from, const std::string& to, unsigned int flags) {
  constexpr unsigned int kNoReplace = 1;  // RENAME_NOREPLACE; RENAME_EXCHANGE cannot be done in one step
  if ((flags & ~kNoReplace) != 0) return -EINVAL;
  if (const int error = NewNameError(to)) return error;
  FatxEntry there;
  // Must be asked before the rename, after which `to` exists in any case.
  const bool exists = volume_.Stat(to, there).ok();
  // When both names are the same to FATX, the entry found at `to` is the one being renamed, not
  // something in the way.
  if ((flags & kNoReplace) && exists && !SameFatxName(from, to)) return -EEXIST;
  if (const Outcome outcome = volume_.Rename(from, to); !outcome.ok()) return -ErrnoFor(outcome);
  for (auto& [handle, file] : files_) {
    // Tested before the replaced case, so a rename between two spellings of one name moves the
    // handle instead of marking it removed.
    if (AtOrInside(file->path, from)) {
      // Moving "/a" to "/b" turns "/a/x" into "/b" + "/x"; for the renamed file itself the rest is
      // empty and the path becomes `to`.
      file->path = to + file->path.substr(from.size());
    } else if (exists && SameFatxName(file->path, to)) {
      file->removed = true;  // replaced: its later flush must not bring it back
    }
  }
  return 0;
}

int UnitFiles::SetTimes(const std::string& path, const struct timespec times[2]) {
  if (path == "/") return 0;  // the root has no entry to keep them in
  FatxEntry entry;
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  const std::time_t now = std::time(nullptr);
  // UTIME_OMIT keeps the old stamp. `now` is read once, so both times agree when both ask for
  // UTIME_NOW.
  const auto stamp = [&](const struct timespec& t, FatxStamp was) {
    if (t.tv_nsec == UTIME_OMIT) return was;
    return LocalStampOf(t.tv_nsec == UTIME_NOW ? now : t.tv_sec);
  };
  FatxTimes changed = entry.times;
  changed.accessed = stamp(times[0], entry.times.accessed);
  changed.modified = stamp(times[1], entry.times.modified);
  // Put would otherwise stamp the file with the time of the put and lose the times set here.
  if (OpenFile* file = ChangedFileAt(path)) file->times = changed;
  return -ErrnoFor(volume_.SetTimes(path, changed));
}

// FATX has one permission: the read-only attribute. Write permission for
// nobody sets it, for anybody clears it; the other bits are not kept.
int UnitFiles::SetMode(const std::string& path, mode_t mode) {
  if (path == "/") return 0;
  FatxEntry entry;
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  std::uint8_t attributes = entry.attributes;
  // One write bit for owner, group or others is enough to clear the attribute: 0644 clears it,
  // 0444 sets it.
  if (mode & 0222) {
    attributes = static_cast<std::uint8_t>(attributes & ~kFatxReadOnly);
  } else {
    attributes = static_cast<std::uint8_t>(attributes | kFatxReadOnly);
  }
  if (attributes == entry.attributes) return 0;
  return -ErrnoFor(volume_.SetAttributes(path, attributes));
}

int UnitFiles::Truncate(const std::string& path, std::uint64_t size, std::uint64_t handle) {
  if (readOnly_) return -EROFS;
  OpenFile* file = handle != 0 ? Find(handle) : nullptr;
  // A truncation by path must reach the bytes another handle has waiting, or that handle's later
  // put would undo it.
  if (file == nullptr) file = ChangedFileAt(path);
  if (file != nullptr) {
    if (const int error = Room(size)) return error;
    // Cutting to 0 needs none of the old content, so it is not copied from the volume.
    if (const int error = Gather(*file, size == 0)) return error;
    // ftruncate also lengthens, filling the new part with zero bytes.
    if (ftruncate(file->gathered, static_cast<off_t>(size)) != 0) return -errno;
    file->sizeBytes = size;
    file->changed = true;
    return 0;
  }
  // Not open: the file is put at its new length at once.
  FatxEntry entry;
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  if (entry.IsFolder()) return -EISDIR;
  if (entry.sizeBytes == size) return 0;
  OpenFile shortLived{path, true, false, false, -1, entry.sizeBytes, std::nullopt};
  if (const int error = Room(size)) return error;
  int result = Gather(shortLived, size == 0);
  if (result == 0 && ftruncate(shortLived.gathered, static_cast<off_t>(size)) != 0) result = -errno;
  if (result == 0) {
    // Both must be set before Put, which skips an unchanged file and takes its length from
    // `sizeBytes`.
    shortLived.sizeBytes = size;
    shortLived.changed = true;
    result = Put(shortLived);
  }
  if (shortLived.gathered >= 0) close(shortLived.gathered);
  return result;
}

int UnitFiles::Create(const std::string& path, mode_t mode, std::uint64_t& handle) {
  if (readOnly_) return -EROFS;
  if (const int error = NewNameError(path)) return error;
  // The entry is made at once (empty), so the name is taken and listed while the file is written.
  class Empty final : public ByteSource {
   public:
    std::uint64_t SizeBytes() const override { return 0; }
    Outcome ReadAt(std::uint64_t, std::span<std::uint8_t>) override { return Outcome::Success(); }
  } empty;
  // A file created without write bits gets the read-only attribute at once, yet the handle
  // returned can still write, as POSIX allows for the creating open.
  const std::uint8_t attributes = (mode & 0222) ? kFatxArchive : kFatxArchive | kFatxReadOnly;
  const FatxFileInfo info{attributes, FatxTimes::AllAt(NowStamp())};
  if (const Outcome outcome = volume_.PutFile(path, empty, info, false); !outcome.ok()) return -ErrnoFor(outcome);
  // Registered as unchanged: the empty entry is already on the volume, so closing without a write
  // puts nothing.
  handle = Register(OpenFile{path, true, false, false, -1, 0, std::nullopt});
  return 0;
}

int UnitFiles::Open(const std::string& path, int flags, std::uint64_t& handle) {
  FatxEntry entry;
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  if (entry.IsFolder()) return -EISDIR;
  const bool writable = (flags & O_ACCMODE) != O_RDONLY;
  if (writable && readOnly_) return -EROFS;
  OpenFile file{path, writable, false, false, -1, entry.sizeBytes, std::nullopt};
  if (writable && (flags & O_TRUNC)) {
    // Emptied when it is closed: until then the volume keeps the old content.
    if (const int error = Gather(file, true)) return error;
    file.sizeBytes = 0;
    // Marked as changed before any write, so opening with O_TRUNC and closing at once still
    // empties the file.
    file.changed = true;
  }
  handle = Register(std::move(file));
  return 0;
}

// Gives the open file its temporary file, holding the volume's bytes unless `empty`.
int UnitFiles::Gather(OpenFile& file, bool empty) {
  // Makes the call repeatable: Write and Truncate ask each time, and only the first one creates
  // the file and copies.
  if (file.gathered >= 0) return 0;
  const int fd = UnnamedFile(tempFolder_);
  if (fd < 0) return fd;
  file.gathered = fd;
  if (empty || file.sizeBytes == 0) return 0;
  // Small files get a buffer of their own size, larger ones are copied in pieces of up to 1 MiB.
  // With full reads, 2.5 MiB takes three rounds, at 0, 1 and 2 MiB.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kCopyBytes, file.sizeBytes)));
  GatheringSink sink(fd);
  for (std::uint64_t at = 0; at < file.sizeBytes;) {
    std::uint64_t got = 0;
    if (const Outcome outcome = volume_.ReadFileAt(file.path, at, buffer, got); !outcome.ok()) {
      return -ErrnoFor(outcome);
    }
    if (got == 0) break;  // shorter on the volume than it was when opened
    if (const Outcome outcome = sink.WriteAt(at, std::span(buffer).first(static_cast<std::size_t>(got)));
        !outcome.ok()) {
      return -(outcome.osError != 0 ? outcome.osError : EIO);
    }
    at += got;
  }
  return 0;
}

int UnitFiles::Read(std::uint64_t handle, std::uint64_t offset, std::span<std::uint8_t> into) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -EBADF;
  // From the first change on, the temporary file alone holds this handle's bytes, so it answers
  // instead of the volume. A read at or past the end returns 0.
  if (file->gathered >= 0) {
    const ssize_t n = pread(file->gathered, into.data(), into.size(), static_cast<off_t>(offset));
    return n < 0 ? -errno : static_cast<int>(n);
  }
  std::uint64_t got = 0;
  if (const Outcome outcome = volume_.ReadFileAt(file->path, offset, into, got); !outcome.ok()) {
    return -ErrnoFor(outcome);
  }
  return static_cast<int>(got);
}

int UnitFiles::Write(std::uint64_t handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->writable) return -EBADF;
  // The file grows only if the write passes its end: 50 bytes at 80 in a 100-byte file give 130,
  // 10 bytes at 20 leave 100.
  const std::uint64_t end = std::max(file->sizeBytes, offset + bytes.size());
  // Checked before anything is gathered, so a lack of room shows at the write and not first at the
  // close, where programs often ignore errors.
  if (const int error = Room(end)) return error;
  if (const int error = Gather(*file, false)) return error;
  GatheringSink sink(file->gathered);
  if (const Outcome outcome = sink.WriteAt(offset, bytes); !outcome.ok()) {
    return -(outcome.osError != 0 ? outcome.osError : EIO);
  }
  file->sizeBytes = end;
  file->changed = true;
  return static_cast<int>(bytes.size());
}

int UnitFiles::Put(OpenFile& file) {
  // Putting a removed file would bring its name back, so its changes are dropped and the call
  // succeeds.
  if (!file.changed || file.removed) return 0;
  // The entry's attributes and creation time stay; the rest is now, unless set while open.
  std::uint8_t attributes = kFatxArchive;
  FatxTimes times = FatxTimes::AllAt(NowStamp());
  FatxEntry entry;
  // If the entry cannot be looked up, the defaults above stand: the archive attribute and the
  // current time for all stamps.
  if (volume_.Stat(file.path, entry).ok()) {
    if (entry.IsFolder()) return -EISDIR;
    attributes = entry.attributes;
    times.created = entry.times.created;
  }
  if (file.times) times = *file.times;
  GatheredSource content(file.gathered, file.sizeBytes);
  if (file.gathered < 0 && file.sizeBytes != 0) return -EIO;
  if (const Outcome outcome = volume_.PutFile(file.path, content, {attributes, times}, true); !outcome.ok()) {
    return -ErrnoFor(outcome);
  }
  // Cleared only after success, so a put that failed in Flush is tried again by the next Flush or
  // by Release.
  file.changed = false;
  return 0;
}

// Serves both close and fsync. The handle and its temporary file stay, so writing may go on and a
// later call puts the file again.
int UnitFiles::Flush(std::uint64_t handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -EBADF;
  return Put(*file);
}

int UnitFiles::Release(std::uint64_t handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -EBADF;
  // The result is kept until the end: the descriptor is closed and the handle erased even if the
  // put fails, because no further call will come for it. Erasing destroys `*file`, so the close
  // must come first.
  const int result = Put(*file);
  if (file->gathered >= 0) close(file->gathered);
  files_.erase(handle);
  return result;
}

}  // namespace kallowen
