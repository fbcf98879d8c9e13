// SPDX-License-Identifier: GPL-3.0-or-later
#define FUSE_USE_VERSION 31
#include "volume/linux/unit_files.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/fatx/dir_entry.h"
#include "core/fatx/path.h"

namespace kallowen {
namespace {

// The most that CopyToGathered moves in one piece, 1 MiB; a smaller file gets a buffer of its own
// size.
constexpr std::uint64_t kCopyBytes = 1u << 20;
constexpr unsigned int kNoReplace = 1;  // RENAME_NOREPLACE; RENAME_EXCHANGE cannot be done in one step

// The key names are compared by: ASCII letters regardless of case, as FATX does.
std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    // Bytes outside A to Z stay as they are, so "Save.BIN" and "save.bin" share the key
    // "save.bin". byName_ is keyed by this, which is how one node answers to each spelling of its
    // name.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// FATX keeps local time (core/fatx_time.h); a stamp never set has no day 0.
std::time_t SecondsOf(FatxStamp stamp, std::time_t whenUnset) {
  if (stamp.date == 0) return whenUnset;
  return LocalSecondsOf(stamp).value_or(whenUnset);
}

// A time FATX can hold: 2000 … 2127, local time.
bool Storable(std::time_t seconds) {
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return false;
  return local.tm_year + 1900 >= 2000 && local.tm_year + 1900 <= 2127;
}

// FATX's limits on a new name, as the errors tools understand.
int NewNameError(const std::string& folderPath, const std::string& name) {
  // Lengths are tested before characters, so a name that is both too long and invalid gives
  // ENAMETOOLONG. The path limit counts without the leading slash, hence the - 1.
  if (name.size() > kFatxMaxNameBytes) return -ENAMETOOLONG;
  if (JoinFatxPath(folderPath, name).size() - 1 > kFatxMaxPathBytes) return -ENAMETOOLONG;
  if (!IsValidFatxName(name)) return -EINVAL;
  return 0;
}

// The gathered bytes of an open file, read as the engine puts a file.
class GatheredSource final : public ByteSource {
 public:
  // Borrows the descriptor: Gathered closes it, so a source must not be used after the Gathered it
  // came from is closed.
  GatheredSource(int fd, std::uint64_t sizeBytes) : fd_(fd), sizeBytes_(sizeBytes) {}
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t n = pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // The end of the file before `into` is full counts as a failed read with errno 0, since a
      // caller is promised the whole span. Short reads are continued by the loop.
      if (n <= 0) return Outcome::Failure(Status::ReadFailed, "", n < 0 ? errno : 0);
      done += static_cast<std::size_t>(n);
    }
    return Outcome::Success();
  }

 private:
  int fd_;
  std::uint64_t sizeBytes_;
};

// Gives 0 or a negative errno. A short pwrite is continued where it stopped, and one that writes
// nothing is reported as -ENOSPC, because retrying it could loop for ever.
int WriteAll(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? -errno : -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A file nobody can name, gone with its last descriptor, even after a kill -9.
int UnnamedFile(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // EOPNOTSUPP comes from a file system without O_TMPFILE, EISDIR from a kernel that does not know
  // the flag. In these two cases a named file is made and unlinked at once; another error, such as
  // ENOENT for a missing folder, goes back to the caller.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd < 0 ? -errno : fd;
  std::string name = folder + "/kallowen-mount.XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -errno;
  unlink(name.c_str());
  return named;
}

// Stands for a file of no bytes: what Source gives when nothing was gathered, and what Put stores
// for a new file whose write failed.
class EmptySource final : public ByteSource {
 public:
  std::uint64_t SizeBytes() const override { return 0; }
  Outcome ReadAt(std::uint64_t, std::span<std::uint8_t>) override { return Outcome::Success(); }
};

}  // namespace

// Gives a positive errno, which the methods below negate for their FUSE-style results. As Ok maps
// to 0, `return -ErrnoFor(outcome)` also serves as the success path. A status not listed becomes
// EIO.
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

UnitFiles::UnitFiles(FatxVolume& volume, bool readOnly, std::string tempFolder, Forgotten forgotten)
    : volume_(volume),
      readOnly_(readOnly),
      tempFolder_(std::move(tempFolder)),
      forgotten_(std::move(forgotten)),
      owner_(getuid()),
      group_(getgid()),
      mountedAt_(std::time(nullptr)) {
  // The root has no name or parent to be found by: PathOf stops at kRoot, and Forget and
  // DropIfUnused leave it alone, so this entry lives as long as the object.
  NodeInfo root;
  root.folder = true;
  root.lookups = 1;
  nodes_[kRoot] = std::move(root);
}

UnitFiles::~UnitFiles() = default;

// --- gathered bytes ------------------------------------------------------------------

namespace {

// Refers to the gathered vector without copying it, so that vector must outlive the source and
// must not be resized or swapped away while the source is in use.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::vector<std::uint8_t>& bytes, std::uint64_t sizeBytes) : bytes_(bytes), sizeBytes_(sizeBytes) {}
  std::uint64_t SizeBytes() const override { return sizeBytes_; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // A span reaching past the gathered bytes is refused whole; no partial copy is made.
    if (offset + into.size() > bytes_.size()) return Outcome::Failure(Status::ReadFailed, "");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return Outcome::Success();
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t sizeBytes_;
};

}  // namespace

// Chooses where the bytes will live: in memory if the expected size fits both the limit for one
// file and the limit for all files together, else in an unnamed temporary file. Nothing is added
// to memoryBytes yet; Spill counts bytes as the vector grows. Starting an active one changes
// nothing.
int UnitFiles::Gathered::Start(const std::string& tempFolder, std::uint64_t sizeBytes, std::uint64_t& memoryBytes) {
  if (Active()) return 0;
  tempFolder_ = tempFolder;
  memoryBytes_ = &memoryBytes;
  if (sizeBytes <= kInMemoryBytes && memoryBytes + sizeBytes <= kAllInMemoryBytes) {
    inMemory_ = true;
    return 0;
  }
  const int fd = UnnamedFile(tempFolder_);
  if (fd < 0) return fd;
  fd_ = fd;
  return 0;
}

// Makes room for bytes up to `upTo` before a write or a resize. While both memory limits hold, the
// vector grows with zeros, so a gap left by a write past the end reads as zeros. Otherwise the
// content moves to a temporary file for good: no path here leads back to memory short of Close and
// a new Start.
int UnitFiles::Gathered::Spill(std::uint64_t upTo) {
  if (!inMemory_ || upTo <= bytes_.size()) return 0;
  if (upTo <= kInMemoryBytes && *memoryBytes_ + (upTo - bytes_.size()) <= kAllInMemoryBytes) {
    *memoryBytes_ += upTo - bytes_.size();
    bytes_.resize(static_cast<std::size_t>(upTo), 0);
    return 0;
  }
  const int fd = UnnamedFile(tempFolder_);
  if (fd < 0) return fd;
  // The vector is given up only after its bytes are in the file. If the copy fails, the descriptor
  // is closed and the state in memory is as it was.
  if (const int error = WriteAll(fd, 0, bytes_)) {
    close(fd);
    return error;
  }
  fd_ = fd;
  inMemory_ = false;
  *memoryBytes_ -= bytes_.size();
  // Swapping with an empty vector frees the storage; clear() alone would keep the capacity,
  // although these bytes have just been taken off the shared count.
  std::vector<std::uint8_t>().swap(bytes_);
  return 0;
}

// Spill runs first because it may switch from memory to the file; only afterwards does inMemory_
// say where to write. In memory it has also made the vector long enough for the copy.
int UnitFiles::Gathered::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (const int error = Spill(offset + bytes.size())) return error;
  if (inMemory_) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return 0;
  }
  return WriteAll(fd_, offset, bytes);
}

// Gives the number of bytes read, fewer than asked near the end and 0 at or past it. With 100
// bytes in memory, a read of 50 at offset 80 gives 20.
int UnitFiles::Gathered::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (inMemory_) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::size_t>(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return static_cast<int>(count);
  }
  const ssize_t n = pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
  return n < 0 ? -errno : static_cast<int>(n);
}

// Spill handles growth, including a move to the file. What is left to do in memory is shrinking,
// so the shared count goes down by the bytes cut off: from 100 to 30 it drops by 70, and after
// growth by 0.
int UnitFiles::Gathered::Resize(std::uint64_t sizeBytes) {
  if (const int error = Spill(sizeBytes)) return error;
  if (inMemory_) {
    *memoryBytes_ -= bytes_.size() - std::min<std::uint64_t>(bytes_.size(), sizeBytes);
    bytes_.resize(static_cast<std::size_t>(sizeBytes), 0);
    return 0;
  }
  return ftruncate(fd_, static_cast<off_t>(sizeBytes)) == 0 ? 0 : -errno;
}

// The bytes as the volume's put calls read them. The source borrows the vector or the descriptor,
// so the Gathered has to stay open and unchanged until the put is over.
std::unique_ptr<ByteSource> UnitFiles::Gathered::Source(std::uint64_t sizeBytes) const {
  if (inMemory_) return std::make_unique<MemorySource>(bytes_, sizeBytes);
  if (fd_ >= 0) return std::make_unique<GatheredSource>(fd_, sizeBytes);
  return std::make_unique<EmptySource>();
}

// Gives the memory back to the shared count before the vector is emptied, since the count is taken
// from its size. Calling it twice is harmless: the second call finds no memory flag and no
// descriptor.
void UnitFiles::Gathered::Close() {
  if (inMemory_) *memoryBytes_ -= bytes_.size();
  inMemory_ = false;
  std::vector<std::uint8_t>().swap(bytes_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// --- nodes ---------------------------------------------------------------------

UnitFiles::NodeInfo* UnitFiles::Find(Node node) {
  const auto it = nodes_.find(node);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Builds the path by climbing from the node to the root and joining the names in reverse, so a
// rename need only change one node's parent and name for everything below it to follow. The root
// itself gives "/".
std::string UnitFiles::PathOf(Node node) const {
  std::vector<const std::string*> names;
  for (Node at = node; at != kRoot;) {
    const auto it = nodes_.find(at);
    if (it == nodes_.end()) break;
    names.push_back(&it->second.name);
    at = it->second.parent;
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + **it;
  return path.empty() ? "/" : path;
}

std::optional<UnitFiles::Node> UnitFiles::Child(Node parent, const std::string& name) const {
  const auto it = byName_.find({parent, NameKey(name)});
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

// Enters a node in both maps and counts it with its parent, which keeps the parent from being
// dropped. The node starts with no lookups: the caller adds one when the kernel is given the
// number.
UnitFiles::Node UnitFiles::AddNode(Node parent, const FatxEntry& entry) {
  const Node node = nextNode_++;
  NodeInfo info;
  info.parent = parent;
  info.name = entry.name;
  info.folder = entry.IsFolder();
  nodes_[node] = std::move(info);
  byName_[{parent, NameKey(entry.name)}] = node;
  ++nodes_[parent].children;
  return node;
}

// Finds the node for a name, first among the known ones, then on the volume, adding a node in the
// second case. Known nodes have to come first, since a file not yet put exists nowhere else.
int UnitFiles::Resolve(Node parent, const std::string& name, Node& node, FatxEntry* entry) {
  NodeInfo* folder = Find(parent);
  if (folder == nullptr) return -ENOENT;
  if (!folder->folder) return -ENOTDIR;
  if (name.size() > kFatxMaxNameBytes) return -ENAMETOOLONG;
  if (const std::optional<Node> known = Child(parent, name)) {
    node = *known;
    NodeInfo& info = nodes_[node];
    // For a file not yet put `entry` is left as the caller made it, because the volume has nothing
    // to tell; Fill then takes size and attributes from the open state.
    if (entry != nullptr && !(info.state && info.state->isNew)) {
      if (const Outcome outcome = volume_.Stat(PathOf(node), *entry); !outcome.ok()) return -ErrnoFor(outcome);
    }
    return 0;
  }
  FatxEntry found;
  if (const Outcome outcome = volume_.Stat(JoinFatxPath(PathOf(parent), name), found); !outcome.ok()) {
    return -ErrnoFor(outcome);
  }
  node = AddNode(parent, found);
  if (entry != nullptr) *entry = found;
  return 0;
}

void UnitFiles::ForgetSpellings(NodeInfo& info, const std::string& used) {
  // The spelling the kernel's own call used, it drops or moves itself.
  if (forgotten_) {
    // The kernel may hold one entry for each spelling it looked up, such as "save" and "SAVE".
    // After a removal or a rename the others would still lead to this node, so each is reported
    // through forgotten_.
    for (const std::string& spelling : info.spellings) {
      if (spelling != used) forgotten_(info.parent, spelling);
    }
  }
  info.spellings.clear();
}

// Takes the name away but keeps the node while lookups or open descriptors need it. The state's
// flags are cleared so that no later commit stores it, and with `changed` false the last Release
// can discard the state.
void UnitFiles::Unlink(Node node, const std::string& used) {
  NodeInfo& info = nodes_[node];
  if (info.unlinked) return;
  ForgetSpellings(info, used);
  byName_.erase({info.parent, NameKey(info.name)});
  info.unlinked = true;
  batched_.erase(node);
  if (info.state) {
    info.state->pending = false;
    info.state->isNew = false;
    info.state->changed = false;  // never put: the file has no name any more
  }
  DropIfUnused(node);
}

// Erases a node that nothing holds any more, then tries its parent, which may just have lost its
// last child. With /a/b/c, forgetting c can free b and then a, if their own lookups are 0 as well.
void UnitFiles::DropIfUnused(Node node) {
  while (node != kRoot) {
    const auto it = nodes_.find(node);
    if (it == nodes_.end()) return;
    NodeInfo& info = it->second;
    if (info.lookups > 0 || info.children > 0 || info.state) return;
    if (!info.unlinked && (info.mtimeSet || info.modeSet)) return;  // kept for what FATX cannot hold
    const Node parent = info.parent;
    if (!info.unlinked) {
      // The name is erased only if it still leads to this node, so a newer node under the same
      // name keeps its entry.
      const auto named = byName_.find({parent, NameKey(info.name)});
      if (named != byName_.end() && named->second == node) byName_.erase(named);
    }
    nodes_.erase(it);
    NodeInfo* up = Find(parent);
    if (up == nullptr) return;
    --up->children;
    node = parent;
  }
}

// Notes when the folder's entries last changed; CommitBatch writes that time to the volume. The
// due time is set only if none is running, so a steady flow of changes cannot keep pushing the
// commit back.
void UnitFiles::Touch(Node folder) {
  touched_[folder] = std::time(nullptr);
  if (!dueAt_) dueAt_ = std::chrono::steady_clock::now() + kCommitDelay;
}

int UnitFiles::Lookup(Node parent, const std::string& name, struct stat& st) {
  Node node = 0;
  FatxEntry entry;
  if (const int error = Resolve(parent, name, node, &entry)) {
    return error;
  }
  NodeInfo& info = nodes_[node];
  // The lookup is counted only once the attributes are filled in, because the kernel takes a
  // reference, and later sends a forget for it, only when a lookup succeeds.
  if (const int error = Fill(node, info, &entry, st)) return error;
  ++info.lookups;
  info.spellings.insert(name);
  return 0;
}

bool UnitFiles::IsStoredName(Node node, const std::string& name) const {
  const auto it = nodes_.find(node);
  return it != nodes_.end() && it->second.name == name;
}

void UnitFiles::Forget(Node node, std::uint64_t lookups) {
  NodeInfo* info = Find(node);
  if (info == nullptr || node == kRoot) return;
  // The count is held at 0 if the kernel forgets more than was counted, as an unsigned subtraction
  // would wrap round and keep the node for ever.
  info->lookups = lookups >= info->lookups ? 0 : info->lookups - lookups;
  if (info->lookups == 0) info->spellings.clear();
  DropIfUnused(node);
}

// --- attributes ------------------------------------------------------------------

int UnitFiles::Fill(Node node, NodeInfo& info, const FatxEntry* known, struct stat& st) {
  st = {};
  st.st_ino = node;
  st.st_uid = owner_;
  st.st_gid = group_;
  st.st_blksize = 1 << 20;  // the largest write the mount takes in one request: cp writes that much at a time
  FatxEntry entry;
  OpenState* state = info.state.get();
  // Where the entry comes from: the caller if it has just read it, a bare folder attribute for the
  // root, else the volume. Unlinked and not yet put files have no entry there, so theirs stays
  // blank and the open state below supplies the values.
  if (known != nullptr) {
    entry = *known;
  } else if (node == kRoot) {
    entry.attributes = kFatxFolder;
  } else if (!(info.unlinked || (state != nullptr && state->isNew))) {
    if (const Outcome outcome = volume_.Stat(PathOf(node), entry); !outcome.ok()) return -ErrnoFor(outcome);
  }
  if (info.folder) {
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
  } else {
    st.st_mode = S_IFREG | 0644;
    st.st_nlink = info.unlinked ? 0 : 1;
    st.st_size = entry.sizeBytes;
  }
  std::uint8_t attributes = entry.attributes;
  FatxTimes times = entry.times;
  std::optional<std::time_t> modifiedNow;
  // Once an open file differs from its entry, the state is what counts: size, attributes and times
  // as they will be put, so a program sees its own writes before they reach the volume.
  if (state != nullptr && (state->changed || state->isNew || info.unlinked)) {
    st.st_size = static_cast<off_t>(state->sizeBytes);
    attributes = state->attributes;
    if (state->times) {
      times = *state->times;
    } else {
      modifiedNow = state->changedAt;
      times.created = state->createdStamp;
    }
  }
  // The remembered mode is shown only while its write bits agree with the read-only attribute. If
  // 0700 was set and the attribute is now on, the two disagree, and the default 0644 less its
  // write bits gives 0444.
  if (info.modeSet && ((*info.modeSet & 0222) != 0) == !(attributes & kFatxReadOnly)) {
    st.st_mode = (st.st_mode & S_IFMT) | (*info.modeSet & 07777);
  }
  if (attributes & kFatxReadOnly) st.st_mode &= ~static_cast<mode_t>(0222);
  const std::uint64_t cluster = volume_.Geometry().clusterBytes;
  // Counted in 512-byte units of whole clusters, since that is what a file takes up. With
  // 16,384-byte clusters, 20,000 bytes fill 2 clusters, or 32,768 bytes, which gives 64.
  st.st_blocks = static_cast<blkcnt_t>((static_cast<std::uint64_t>(st.st_size) + cluster - 1) / cluster * cluster / 512);
  // FATX keeps no time of a status change: the creation time stands in for it.
  st.st_mtime = modifiedNow ? *modifiedNow : SecondsOf(times.modified, mountedAt_);
  st.st_atime = SecondsOf(times.accessed, st.st_mtime);
  st.st_ctime = SecondsOf(times.created, st.st_mtime);
  // A time set while mounted, in the 2-second steps FATX keeps: shown as it was set.
  if (info.mtimeSet && !modifiedNow && LocalStampOf(*info.mtimeSet) == times.modified) st.st_mtime = *info.mtimeSet;
  if (info.folder) {
    // A folder's change waits in touched_ until the next batch; showing it here keeps the time
    // from lagging behind the listing.
    if (const auto it = touched_.find(node); it != touched_.end()) st.st_mtime = it->second;
  }
  return 0;
}

int UnitFiles::GetAttr(Node node, struct stat& st) {
  NodeInfo* info = Find(node);
  if (info == nullptr) return -ENOENT;
  return Fill(node, *info, nullptr, st);
}

// Applies size, then mode, then times, and stops at the first error, with earlier steps left in
// place. Times come last because Truncate stamps the file with the present time, which a time set
// in the same request has to outlive.
int UnitFiles::SetAttr(Node node, const struct stat& wanted, int toSet, struct stat& st) {
  NodeInfo* info = Find(node);
  if (info == nullptr) return -ENOENT;
  if (toSet & FUSE_SET_ATTR_SIZE) {
    if (wanted.st_size < 0) return -EINVAL;
    if (info->folder) return -EISDIR;
    if (const int error = Truncate(node, *info, static_cast<std::uint64_t>(wanted.st_size))) return error;
  }
  if (toSet & FUSE_SET_ATTR_MODE) {
    if (const int error = SetMode(node, *info, wanted.st_mode)) return error;
  }
  if (toSet & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME | FUSE_SET_ATTR_ATIME_NOW | FUSE_SET_ATTR_MTIME_NOW)) {
    if (const int error = SetTimes(node, *info, wanted, toSet)) return error;
  }
  // Owners are not kept: every file is the mounter's.
  return Fill(node, *info, nullptr, st);
}

int UnitFiles::SetTimes(Node node, NodeInfo& info, const struct stat& wanted, int toSet) {
  if (readOnly_) return -EROFS;
  KeepStreams();
  const std::time_t now = std::time(nullptr);
  std::optional<std::time_t> accessed, modified;
  if (toSet & FUSE_SET_ATTR_ATIME_NOW) accessed = now;
  else if (toSet & FUSE_SET_ATTR_ATIME) accessed = wanted.st_atime;
  if (toSet & FUSE_SET_ATTR_MTIME_NOW) modified = now;
  else if (toSet & FUSE_SET_ATTR_MTIME) modified = wanted.st_mtime;
  // FATX counts years from 2000 in 7 bits: an earlier or later time is refused, never moved.
  if ((accessed && !Storable(*accessed)) || (modified && !Storable(*modified))) return -EINVAL;
  if (node == kRoot) return 0;  // the root has no entry to keep them in
  OpenState* state = info.state.get();
  FatxTimes times;
  // For a file with unsaved changes the volume's entry is out of date or missing, so the times
  // start from those the state would be put with, and the result stays in the state until Put.
  // Otherwise they start from the stored entry and are written back at once.
  if (state != nullptr && (state->changed || state->isNew || info.unlinked)) {
    times = state->times.value_or(FatxTimes{LocalStampOf(state->changedAt), state->createdStamp,
                                            LocalStampOf(state->changedAt)});
  } else {
    FatxEntry entry;
    if (const Outcome outcome = volume_.Stat(PathOf(node), entry); !outcome.ok()) return -ErrnoFor(outcome);
    times = entry.times;
  }
  if (accessed) times.accessed = LocalStampOf(*accessed);
  if (modified) times.modified = LocalStampOf(*modified);
  info.mtimeSet = modified;
  if (modified) touched_.erase(node);  // a time set wins over the one its entries' changes gave it
  if (state != nullptr && (state->changed || state->isNew || info.unlinked)) {
    state->times = times;
    return 0;
  }
  if (info.unlinked) return 0;
  return -ErrnoFor(volume_.SetTimes(PathOf(node), times));
}

// FATX has one permission: the read-only attribute. Write permission for
// nobody sets it, for anybody clears it; the other bits are shown as set
// while mounted, not kept.
int UnitFiles::SetMode(Node node, NodeInfo& info, mode_t mode) {
  if (readOnly_) return -EROFS;
  KeepStreams();
  if (node == kRoot) return 0;
  // All twelve permission bits are remembered for Fill; only whether somebody may write reaches
  // the volume.
  info.modeSet = mode & 07777;
  const auto withMode = [&](std::uint8_t attributes) {
    return (mode & 0222) ? static_cast<std::uint8_t>(attributes & ~kFatxReadOnly)
                         : static_cast<std::uint8_t>(attributes | kFatxReadOnly);
  };
  // The open state has its own copy of the attributes, and Put stores that copy. Without this line
  // a later Put would undo the change made to the entry below.
  if (info.state) info.state->attributes = withMode(info.state->attributes);
  if (info.unlinked || (info.state && info.state->isNew)) return 0;
  FatxEntry entry;
  const std::string path = PathOf(node);
  if (const Outcome outcome = volume_.Stat(path, entry); !outcome.ok()) return -ErrnoFor(outcome);
  const std::uint8_t attributes = withMode(entry.attributes);
  if (attributes == entry.attributes) return 0;
  return -ErrnoFor(volume_.SetAttributes(path, attributes));
}

// Lists what the volume holds and adds the new files it has no entry for yet. The keys already
// listed are remembered, so a name found in both places appears once.
int UnitFiles::ListFolder(Node folder, std::vector<Listed>& entries) {
  NodeInfo* info = Find(folder);
  if (info == nullptr) return -ENOENT;
  if (!info->folder) return -ENOTDIR;
  std::vector<FatxEntry> stored;
  if (const Outcome outcome = volume_.List(PathOf(folder), stored); !outcome.ok()) return -ErrnoFor(outcome);
  std::set<std::string> listed;
  for (const FatxEntry& entry : stored) {
    // A damaged entry's name that no path can carry is left out.
    if (entry.name.find_first_of(std::string("/\0", 2)) != std::string::npos || entry.name == "." ||
        entry.name == "..") {
      continue;
    }
    const std::optional<Node> known = Child(folder, entry.name);
    // Unknown entries get a number of their own for the listing, past every node's.
    const Node number = known ? *known : (std::uint64_t{1} << 62) + std::hash<std::string>{}(
                                                                        std::to_string(folder) + "/" + NameKey(entry.name)) % (std::uint64_t{1} << 61);
    entries.push_back({entry.name, number, entry.IsFolder()});
    listed.insert(NameKey(entry.name));
  }
  // Files made but not yet put.
  for (auto it = byName_.lower_bound({folder, ""}); it != byName_.end() && it->first.first == folder; ++it) {
    // byName_ is ordered by parent and then key, so the loop starts at the folder's first child
    // and ends at the first key of another parent.
    const NodeInfo& child = nodes_[it->second];
    if (child.state && child.state->isNew && !listed.count(it->first.second)) {
      entries.push_back({child.name, it->second, false});
    }
  }
  return 0;
}

int UnitFiles::StatFs(struct statvfs& st) {
  st = {};
  const std::uint64_t free = volume_.FreeClusters();
  // Clusters that unsaved files will still need are taken off the free space, so a tool asking
  // first is not promised them. The minimum keeps the unsigned subtraction below from wrapping.
  const std::uint64_t reserved = std::min(free, ReservedClusters(nullptr));
  st.f_bsize = volume_.Geometry().clusterBytes;
  st.f_frsize = volume_.Geometry().clusterBytes;
  st.f_blocks = volume_.Geometry().lastCluster;
  st.f_bfree = free - reserved;
  st.f_bavail = free - reserved;
  st.f_namemax = kFatxMaxNameBytes;
  return 0;
}

// --- the folder tree -----------------------------------------------------------

int UnitFiles::MakeFolder(Node parent, const std::string& name, struct stat& st) {
  if (readOnly_) return -EROFS;
  KeepStreams();
  NodeInfo* folder = Find(parent);
  if (folder == nullptr || folder->unlinked) return -ENOENT;
  const std::string parentPath = PathOf(parent);
  if (const int error = NewNameError(parentPath, name)) return error;
  // Catches names that exist only as nodes, such as a file created and not yet put, which the
  // volume could not report.
  if (Child(parent, name)) return -EEXIST;
  const std::string path = JoinFatxPath(parentPath, name);
  if (const Outcome outcome = volume_.MakeFolder(path, FatxTimes::AllAt(NowStamp())); !outcome.ok()) {
    return -ErrnoFor(outcome);
  }
  Touch(parent);
  return Lookup(parent, name, st);
}

int UnitFiles::RemoveFile(Node parent, const std::string& name) {
  if (readOnly_) return -EROFS;
  KeepStreams();
  // Closed files waiting for their batch are put first, this one perhaps among them, so the volume
  // is up to date before the removal. An error there ends the call with nothing removed.
  if (const int error = CommitBatch(true)) return error;
  Node node = 0;
  FatxEntry entry;
  if (const int error = Resolve(parent, name, node, &entry)) return error;
  NodeInfo& info = nodes_[node];
  if (info.folder) return -EISDIR;
  if (info.state && info.state->isNew) {
    // Never put: nothing on the volume to remove.
    Touch(parent);
    Unlink(node, name);
    return 0;
  }
  // Still open: its bytes go on living in its temporary file, for its descriptors.
  if (info.state) {
    if (const int error = Gather(node, *info.state, false)) return error;
  }
  if (const Outcome outcome = volume_.Remove(PathOf(node), false); !outcome.ok()) return -ErrnoFor(outcome);
  // Read compares this number with the one its file handle was opened under and opens the file
  // again when they differ, because a change of the volume may have moved or freed clusters.
  ++generation_;
  Touch(parent);
  Unlink(node, name);
  return 0;
}

int UnitFiles::RemoveFolder(Node parent, const std::string& name) {
  if (readOnly_) return -EROFS;
  KeepStreams();
  if (const int error = CommitBatch(true)) return error;
  Node node = 0;
  FatxEntry entry;
  if (const int error = Resolve(parent, name, node, &entry)) return error;
  if (!nodes_[node].folder) return -ENOTDIR;
  // Files made in it and still open count, though the volume has no entry of them yet.
  for (auto it = byName_.lower_bound({node, ""}); it != byName_.end() && it->first.first == node; ++it) {
    if (nodes_[it->second].state && nodes_[it->second].state->isNew) return -ENOTEMPTY;
  }
  if (const Outcome outcome = volume_.Remove(PathOf(node), false); !outcome.ok()) return -ErrnoFor(outcome);
  Touch(parent);
  touched_.erase(node);
  Unlink(node, name);
  return 0;
}

// All refusals that can be foreseen come first: flags, names, kinds, path lengths and room. Then
// unsaved files that lack an entry are put, the volume renames, and only after its success are the
// node maps changed.
int UnitFiles::Rename(Node parent, const std::string& name, Node newParent, const std::string& newName,
                      unsigned int flags) {
  if (readOnly_) return -EROFS;
  if ((flags & ~kNoReplace) != 0) return -EINVAL;
  if (const int error = CommitBatch(true)) return error;
  KeepStreams();
  Node node = 0;
  FatxEntry entry;
  if (const int error = Resolve(parent, name, node, &entry)) {
    return error;
  }
  NodeInfo* target = Find(newParent);
  if (target == nullptr || target->unlinked) return -ENOENT;
  if (!target->folder) return -ENOTDIR;
  const std::string from = PathOf(node);
  const std::string toFolder = PathOf(newParent);
  if (const int error = NewNameError(toFolder, newName)) return error;
  const std::string to = JoinFatxPath(toFolder, newName);

  Node replaced = 0;
  FatxEntry there;
  // The target may be the node itself when only letter case changes: "Save" and "SAVE" have one
  // key. That is no replacement, so `replaced` goes back to 0 and the rename goes on; a target
  // with the very same spelling ends below with nothing to do.
  if (Resolve(newParent, newName, replaced, &there) == 0 && replaced != node) {
    if (flags & kNoReplace) return -EEXIST;
    if (there.IsFolder() && !entry.IsFolder()) return -EISDIR;
    if (!there.IsFolder() && entry.IsFolder()) return -ENOTDIR;
  } else {
    replaced = 0;
  }
  if (replaced == 0 && node == Child(newParent, newName).value_or(0) && nodes_[node].name == newName) return 0;

  if (entry.IsFolder() && parent != newParent) {
    // A folder moved into another folder is made anew there entry by entry:
    // decided whole before the first write, so a refusal changes nothing.
    std::size_t deepest = 0;
    std::uint64_t folderClusters = 1, largestFile = 0;
    const std::uint64_t cluster = volume_.Geometry().clusterBytes;
    const Outcome walked = volume_.Walk(from, [&](const std::string& path, const FatxEntry& inside) {
      deepest = std::max(deepest, path.size() - from.size());
      if (inside.IsFolder()) {
        ++folderClusters;
      } else {
        largestFile = std::max<std::uint64_t>(largestFile, (inside.sizeBytes + cluster - 1) / cluster);
      }
      return true;
    });
    if (!walked.ok()) return -ErrnoFor(walked);
    // Each folder's listing may take several clusters; they are counted from its entries.
    std::uint64_t listing = 0;
    (void)volume_.Walk(from, [&](const std::string&, const FatxEntry&) {
      ++listing;
      return true;
    });
    folderClusters += listing * kFatxDirectoryEntryBytes / cluster;
    // `deepest` is the longest stretch of path below the moved folder, so this is the length the
    // longest path would have at its new place.
    if (to.size() - 1 + deepest > kFatxMaxPathBytes) return -ENAMETOOLONG;
    const std::uint64_t free = volume_.FreeClusters();
    // Asks for room for the folders, the largest single file and what other unsaved files still
    // need. The files' sizes are not added up, as they are moved one after another.
    if (folderClusters + largestFile + ReservedClusters(nullptr) > free) return -ENOSPC;
  } else if (!entry.IsFolder() && parent != newParent) {
    // A file moved into another folder is copied there first.
    const std::uint64_t cluster = volume_.Geometry().clusterBytes;
    if ((entry.sizeBytes + cluster - 1) / cluster + ReservedClusters(nullptr) > volume_.FreeClusters()) return -ENOSPC;
  }
  // A file made and still open is put first, so the volume has an entry to move.
  if (nodes_[node].state && nodes_[node].state->isNew) {
    if (const int error = Put(node, *nodes_[node].state)) return error;
  }
  if (replaced != 0 && nodes_[replaced].state && nodes_[replaced].state->isNew) {
    if (const int error = Put(replaced, *nodes_[replaced].state)) return error;
  }
  // A file given way to: still open, its bytes go on in its temporary file.
  if (replaced != 0 && nodes_[replaced].state) {
    if (const int error = Gather(replaced, *nodes_[replaced].state, false)) return error;
  }
  if (const Outcome outcome = volume_.Rename(from, to); !outcome.ok()) {
    return -ErrnoFor(outcome);
  }
  ++generation_;
  // Has to come before the new name is entered: Unlink erases the key of the replaced file, which
  // is the very key the moved node takes over below.
  if (replaced != 0) Unlink(replaced, newName);
  NodeInfo& info = nodes_[node];
  ForgetSpellings(info, name);
  byName_.erase({info.parent, NameKey(info.name)});
  // The child count moves along with the parent pointer. DropIfUnused relies on it, and a wrong
  // count would drop a folder still in use or keep one for ever.
  --nodes_[info.parent].children;
  info.parent = newParent;
  info.name = newName;
  byName_[{newParent, NameKey(newName)}] = node;
  ++nodes_[newParent].children;
  info.spellings.insert(newName);  // the kernel's entry moved there
  Touch(parent);
  Touch(newParent);
  return 0;
}

// --- open files --------------------------------------------------------------------

UnitFiles::OpenState& UnitFiles::StateOf(NodeInfo& info, const FatxEntry& entry) {
  // The entry matters only when there is no state yet. A file closed but still waiting for its
  // batch keeps its state, so opening it again goes on with the gathered bytes, not with the older
  // ones on the volume.
  if (!info.state) {
    info.state = std::make_unique<OpenState>();
    info.state->sizeBytes = entry.sizeBytes;
    info.state->attributes = entry.attributes;
    info.state->createdStamp = entry.times.created;
  }
  return *info.state;
}

// Tells the user once in the life of this object, on stderr and in the system log, however many
// writes fail. The result is EIO whatever the cause, so a full temporary folder is not mistaken
// for a full volume.
int UnitFiles::TempError(int error) {
  if (!toldTempFailure_) {
    toldTempFailure_ = true;
    const char* what = error == -ENOSPC ? "is full" : error == -ENOENT ? "is missing" : "cannot be written";
    std::fprintf(stderr, "kallowen-cli: the temporary folder %s %s: open files gather their bytes there (TMPDIR)\n",
                 tempFolder_.c_str(), what);
    syslog(LOG_ERR, "the temporary folder %s %s: open files gather their bytes there (TMPDIR)", tempFolder_.c_str(),
           what);
  }
  return -EIO;
}

// Copies from either kind of file, a stored one or a stream, as both offer the same ReadAt. A file
// of 300 bytes gets a 300-byte buffer; the floor of 1 keeps the buffer from being empty. Reading
// stops early if the source gives no more bytes.
template <typename File>
int UnitFiles::CopyToGathered(File& from, std::uint64_t bytes, Gathered& into) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kCopyBytes, std::max<std::uint64_t>(1, bytes))));
  for (std::uint64_t at = 0; at < bytes;) {
    std::uint64_t got = 0;
    if (const Outcome outcome = from.ReadAt(at, buffer, got); !outcome.ok()) return -ErrnoFor(outcome);
    if (got == 0) break;
    if (const int error = into.WriteAt(at, std::span(buffer).first(static_cast<std::size_t>(got)))) {
      return TempError(error);
    }
    at += got;
  }
  return 0;
}

// Gives the state its temporary file, holding the volume's bytes unless `empty`.
int UnitFiles::Unstream(OpenState& state) {
  if (!state.streamed) return 0;
  FatxStreamedFile& streamed = *state.streamed;
  if (const int error = state.gathered.Start(tempFolder_, streamed.SizeBytes(), memoryBytes_)) return TempError(error);
  if (const int error = CopyToGathered(streamed, streamed.SizeBytes(), state.gathered)) return error;
  // Let go only after the copy has succeeded, as the stream holds the only bytes written so far.
  // With `sequential` off, Write will not turn the file back into a stream.
  state.streamed.reset();  // its clusters free again
  state.sequential = false;
  return 0;
}

// Calls Keep on each open stream. The methods that change the volume do this before their own
// calls to it, and a new one would have to do the same.
void UnitFiles::KeepStreams() {
  for (auto& [node, info] : nodes_) {
    if (info.state && info.state->streamed) info.state->streamed->Keep();
  }
}

// Makes sure the file's bytes can be changed in place before the first change: a stream is copied
// out, gathered bytes are used as they are, and a stored file is copied from the volume unless
// `empty` says its content is unwanted.
int UnitFiles::Gather(Node node, OpenState& state, bool empty) {
  if (state.streamed) return Unstream(state);
  if (state.gathered.Active()) return 0;
  const bool copy = !(empty || state.isNew || state.sizeBytes == 0);
  // A file that starts with no bytes may still turn out to be written front to back, which lets
  // Write stream it. One that starts as a copy of stored content may not.
  state.sequential = !copy;
  if (const int error = state.gathered.Start(tempFolder_, copy ? state.sizeBytes : 0, memoryBytes_)) {
    return TempError(error);
  }
  if (!copy) return 0;
  FatxFile file;
  if (const Outcome outcome = file.Open(volume_, PathOf(node)); !outcome.ok()) return -ErrnoFor(outcome);
  return CopyToGathered(file, state.sizeBytes, state.gathered);
}

// The clusters that changed files will need when they are put, so that one file's writes cannot
// use up what another was promised. At 16,384 bytes a cluster, 40,000 bytes need 3; if a stream
// has already taken 1, 2 are counted. `except` leaves out the file being asked about.
std::uint64_t UnitFiles::ReservedClusters(const OpenState* except) const {
  const std::uint64_t cluster = volume_.Geometry().clusterBytes;
  std::uint64_t reserved = 0;
  for (const auto& [node, info] : nodes_) {
    const OpenState* state = info.state.get();
    // A failed or unlinked file is not counted, as its bytes will not be stored.
    if (state == nullptr || state == except || !state->changed || state->failure != 0 || info.unlinked) continue;
    const std::uint64_t taken = state->streamed ? state->streamed->ClustersTaken() : 0;
    reserved += (state->sizeBytes + cluster - 1) / cluster - std::min<std::uint64_t>(taken, (state->sizeBytes + cluster - 1) / cluster);
  }
  return reserved;
}

// The new file is written beside the original: its clusters are taken before the old ones are freed.
int UnitFiles::Room(const OpenState& state, std::uint64_t newBytes) {
  if (newBytes > kFatxMaxFileBytes) return -EFBIG;
  const std::uint64_t cluster = volume_.Geometry().clusterBytes;
  const std::uint64_t taken = state.streamed ? state.streamed->ClustersTaken() : 0;
  const std::uint64_t needed = (newBytes + cluster - 1) / cluster;
  // For example, 50,000 bytes need 4 clusters of 16,384; a stream that holds 3 needs 1 more, and
  // with 10 reserved for others the write is refused below 11 free clusters.
  if (needed - std::min(needed, taken) + ReservedClusters(&state) > volume_.FreeClusters()) return -ENOSPC;
  return 0;
}

// Works on the open state if there is one, so descriptors see the new length at once. Otherwise it
// makes a state for the length of this call, puts the file and discards the state, and the caller
// hears directly whether it was stored.
int UnitFiles::Truncate(Node node, NodeInfo& info, std::uint64_t size) {
  if (readOnly_) return -EROFS;
  const bool wasOpen = info.state != nullptr;
  FatxEntry entry;
  if (!wasOpen) {
    if (const Outcome outcome = volume_.Stat(PathOf(node), entry); !outcome.ok()) return -ErrnoFor(outcome);
    if (entry.sizeBytes == size) return 0;
  }
  OpenState& state = StateOf(info, entry);
  // With length 0 nothing of a stream is wanted, so it goes before Room and Gather run; Gather
  // would otherwise copy it all out first.
  if (size == 0) state.streamed.reset();
  int result = Room(state, size);
  if (result == 0) result = Gather(node, state, size == 0);
  if (result == 0 && size == 0) state.sequential = true;
  if (result == 0) {
    if (const int error = state.gathered.Resize(size)) result = TempError(error);
  }
  if (result == 0) {
    state.sizeBytes = size;
    // An unlinked file still takes its new length for its open descriptors, but it is not marked,
    // since there is no name to put it under.
    state.changed = !info.unlinked;
    state.changedAt = std::time(nullptr);
    if (size == 0) state.failure = 0;  // nothing of a failed write is left
  }
  // Not open: the file is put at its new length at once.
  if (!wasOpen) {
    if (result == 0) result = Put(node, state);
    info.state.reset();
  }
  return result;
}

int UnitFiles::Create(Node parent, const std::string& name, mode_t mode, int flags, struct stat& st,
                      std::uint64_t& handle) {
  if (readOnly_) return -EROFS;
  NodeInfo* folder = Find(parent);
  if (folder == nullptr || folder->unlinked) return -ENOENT;
  if (!folder->folder) return -ENOTDIR;
  const std::string parentPath = PathOf(parent);
  if (const int error = NewNameError(parentPath, name)) return error;
  Node existing = 0;
  // The name may exist already, in another case or made since the kernel last looked. Then this is
  // a plain open with the caller's flags, O_TRUNC included, unless O_EXCL asks for a new file.
  if (Resolve(parent, name, existing, nullptr) == 0) {
    if (flags & O_EXCL) return -EEXIST;
    if (const int error = Open(existing, flags, handle)) return error;
    NodeInfo& info = nodes_[existing];
    if (const int error = Fill(existing, info, nullptr, st)) return error;
    ++info.lookups;
    info.spellings.insert(name);
    return 0;
  }
  // The entry is made with the file's first batch; until then the node stands for it.
  FatxEntry entry;
  entry.name = name;
  entry.attributes = (mode & 0222) ? kFatxArchive : kFatxArchive | kFatxReadOnly;
  entry.times = FatxTimes::AllAt(NowStamp());
  const Node node = AddNode(parent, entry);
  NodeInfo& info = nodes_[node];
  OpenState& state = StateOf(info, entry);
  state.isNew = true;
  // Marked as changed from the start, so that a file closed without a single write is put too, as
  // an empty one.
  state.changed = true;
  state.changedAt = std::time(nullptr);
  state.descriptors = 1;
  handle = nextHandle_++;
  handles_[handle] = {node, (flags & O_ACCMODE) != O_RDONLY, (flags & O_APPEND) != 0};
  Touch(parent);
  if (const int error = Fill(node, info, nullptr, st)) return error;
  ++info.lookups;
  info.spellings.insert(name);
  return 0;
}

int UnitFiles::Open(Node node, int flags, std::uint64_t& handle) {
  NodeInfo* info = Find(node);
  if (info == nullptr) return -ENOENT;
  if (info->folder) return -EISDIR;
  // Found through a name the kernel still had of a file now unlinked: it looks the name up again.
  if (info->unlinked) return -ESTALE;
  const bool writable = (flags & O_ACCMODE) != O_RDONLY;
  if (writable && readOnly_) return -EROFS;
  FatxEntry entry;
  if (!info->state && !info->unlinked) {
    if (const Outcome outcome = volume_.Stat(PathOf(node), entry); !outcome.ok()) return -ErrnoFor(outcome);
  }
  OpenState& state = StateOf(*info, entry);
  // Counted, and the handle entered, before the emptying below, so that Release can undo both if
  // that fails.
  ++state.descriptors;
  handle = nextHandle_++;
  handles_[handle] = {node, writable, (flags & O_APPEND) != 0};
  if (writable && (flags & O_TRUNC) && state.sizeBytes != 0) {
    // Emptied: the volume keeps the old content until the file is put.
    state.streamed.reset();
    if (const int error = Gather(node, state, true)) {
      (void)Release(handle);
      return error;
    }
    (void)state.gathered.Resize(0);
    state.streamed.reset();
    state.sequential = true;
    state.sizeBytes = 0;
    // The flag leaves the emptying to the next Put: until then the volume's entry keeps the old
    // size, while Fill and Read go by the state.
    state.changed = !info->unlinked;
    state.changedAt = std::time(nullptr);
    state.failure = 0;
  }
  return 0;
}

// Takes the bytes from where the newest ones are: the stream, then the gathered bytes, then the
// stored file. A state that is new or empty and has neither of the first two has nothing to read
// and gives 0.
int UnitFiles::Read(std::uint64_t handle, std::uint64_t offset, std::span<std::uint8_t> into) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -EBADF;
  const Node node = it->second.node;
  NodeInfo& info = nodes_[node];
  OpenState& state = *info.state;
  if (state.streamed) {
    std::uint64_t got = 0;
    if (const Outcome outcome = state.streamed->ReadAt(offset, into, got); !outcome.ok()) return -ErrnoFor(outcome);
    return static_cast<int>(got);
  }
  if (state.gathered.Active()) return state.gathered.ReadAt(offset, into);
  if (state.isNew || state.sizeBytes == 0) return 0;
  // Straight to the clusters, through the handle opened after the last change that could move them.
  if (!state.file.IsOpen() || state.fileGeneration != generation_) {
    if (const Outcome outcome = state.file.Open(volume_, PathOf(node)); !outcome.ok()) return -ErrnoFor(outcome);
    state.fileGeneration = generation_;
  }
  std::uint64_t got = 0;
  if (const Outcome outcome = state.file.ReadAt(offset, into, got); !outcome.ok()) return -ErrnoFor(outcome);
  return static_cast<int>(got);
}

// Checks the room first, then brings the bytes into a form that can be changed, then writes, and
// updates size and time only after success. Bytes go to memory, to a temporary file or, for a
// large file written front to back, into a stream on the volume.
int UnitFiles::Write(std::uint64_t handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.writable) return -EBADF;
  const Node node = it->second.node;
  NodeInfo& info = nodes_[node];
  OpenState& state = *info.state;
  // A write that ran out of space fails the file for good: later writes get the same error until
  // the file is emptied, which clears it. Otherwise a program that ignores one error would leave a
  // file with a hole in it.
  if (state.failure != 0) return -state.failure;
  KeepStreams();
  // With O_APPEND the kernel's offset is not used: the end is taken from the state, which another
  // handle may have moved.
  if (it->second.append) offset = state.sizeBytes;
  const std::uint64_t end = std::max(state.sizeBytes, offset + bytes.size());
  // An unlinked file takes no clusters, since its bytes stay in memory or the temporary file, so
  // only the size limit applies to it.
  if (const int error = info.unlinked ? (end > kFatxMaxFileBytes ? -EFBIG : 0) : Room(state, end)) {
    // What was written so far is never put over the original: its clusters go back at once.
    if (error == -ENOSPC) {
      state.failure = ENOSPC;
      state.streamed.reset();
    }
    return error;
  }
  if (!state.streamed) {
    if (const int error = Gather(node, state, false)) return error;
  }
  // Only a write that starts exactly at the present end keeps the file sequential. After 100
  // bytes, one at offset 100 does; one at 50 or 200 does not, and a stream is then copied out,
  // because it can only be appended to here.
  if (offset != state.sizeBytes || info.unlinked) state.sequential = false;
  if (state.streamed && !state.sequential) {
    if (const int error = Unstream(state)) return error;
  }
  if (!state.streamed && state.sequential && end > Gathered::kInMemoryBytes) {
    // Past what stays in memory, a file written front to back from empty goes straight into free clusters.
    auto streamed = std::make_unique<FatxStreamedFile>(volume_);
    // What was gathered so far has to go into the stream first. The gathered copy is closed only
    // once that has worked, so an error here leaves the file's bytes where they were.
    std::vector<std::uint8_t> before(static_cast<std::size_t>(state.sizeBytes));
    if (state.gathered.Active() && !before.empty() && state.gathered.ReadAt(0, before) != static_cast<int>(before.size())) {
      return -EIO;
    }
    if (const Outcome outcome = streamed->Append(before); !outcome.ok()) return -ErrnoFor(outcome);
    state.gathered.Close();
    state.streamed = std::move(streamed);
  }
  if (state.streamed) {
    if (const Outcome outcome = state.streamed->Append(bytes); !outcome.ok()) {
      if (outcome.status == Status::VolumeFull) {
        state.failure = ENOSPC;
        state.streamed.reset();
      }
      return -ErrnoFor(outcome);
    }
  } else {
    if (const int error = state.gathered.WriteAt(offset, bytes)) return TempError(error);
  }
  state.sizeBytes = end;
  state.changed = !info.unlinked;
  state.changedAt = std::time(nullptr);
  return static_cast<int>(bytes.size());
}

// Stores one file under its present path. A file that is unchanged or unlinked needs nothing and
// gives 0, so it may be called twice. `changed` and `isNew` are cleared after a successful store,
// so after a failed one the file still counts as unsaved and can be tried again.
int UnitFiles::Put(Node node, OpenState& state) {
  NodeInfo& info = nodes_[node];
  if (!state.changed || info.unlinked) return 0;
  const std::string path = PathOf(node);
  FatxTimes times = state.times.value_or(FatxTimes::AllAt(LocalStampOf(state.changedAt)));
  // Replacing a file's content does not make it a new file: the creation stamp it was opened with
  // is kept, and only a new file gets the time of its last change for all three.
  if (!state.times && !state.isNew) times.created = state.createdStamp;
  KeepStreams();
  if (state.failure != 0) {
    // A failed write: nothing of it is stored; a new file stays empty.
    state.streamed.reset();
    state.changed = false;
    if (!state.isNew) return 0;
    EmptySource empty;
    const Outcome outcome = volume_.PutFile(path, empty, {state.attributes, times}, false);
    if (outcome.ok()) state.isNew = false;
    return -ErrnoFor(outcome);
  }
  if (state.streamed) {
    if (const Outcome outcome = state.streamed->Commit(path, {state.attributes, times}, !state.isNew); !outcome.ok()) {
      return -ErrnoFor(outcome);
    }
    state.streamed.reset();
    state.sequential = false;  // what follows is a change of what the volume now holds
    ++generation_;
    state.changed = false;
    state.isNew = false;
    return 0;
  }
  // A size with no bytes behind it is refused, as the source would be an empty one and the stored
  // file would lose its content.
  if (!state.gathered.Active() && state.sizeBytes != 0) return -EIO;
  const std::unique_ptr<ByteSource> source = state.gathered.Source(state.sizeBytes);
  if (const Outcome outcome = volume_.PutFile(path, *source, {state.attributes, times}, !state.isNew); !outcome.ok()) {
    return -ErrnoFor(outcome);
  }
  ++generation_;
  state.changed = false;
  state.isNew = false;
  return 0;
}

// Runs when the last descriptor is gone. A small file waits for its folder's batch, so its state
// stays and close reports success before the bytes are stored; a larger one is put here unless
// Flush has done so.
int UnitFiles::CloseState(Node node) {
  NodeInfo& info = nodes_[node];
  OpenState& state = *info.state;
  int result = 0;
  if (state.changed && !info.unlinked) {
    if (state.sizeBytes <= kBatchedBytes && state.failure == 0) {
      state.pending = true;
      batched_.insert(node);
      // The delay runs from the first change that waits, and later closes do not extend it.
      if (!dueAt_) dueAt_ = std::chrono::steady_clock::now() + kCommitDelay;
      return 0;
    }
    result = Put(node, state);
  }
  // A Put that failed leaves `changed` set, so the state and its bytes are kept with no
  // descriptor, and CommitAll tries once more when the mount ends.
  if (!state.changed && !state.pending && state.descriptors == 0) {
    info.state.reset();
    DropIfUnused(node);
  }
  return result;
}

int UnitFiles::Flush(std::uint64_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -EBADF;
  // The kernel flushes before it releases, so the descriptor being closed is still counted: 1
  // means it is the last. The state has to survive this call, as Release still needs it.
  NodeInfo& info = nodes_[it->second.node];
  // The last descriptor's close: a large file is put now, so that close() hears how it went.
  if (info.state->descriptors == 1 && info.state->changed && info.state->sizeBytes > kBatchedBytes) {
    return Put(it->second.node, *info.state);
  }
  return 0;
}

int UnitFiles::Sync(std::uint64_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -EBADF;
  NodeInfo& info = nodes_[it->second.node];
  if (const int error = Put(it->second.node, *info.state)) return error;
  return CommitBatch(true);  // the files closed before it, not those still open elsewhere
}

int UnitFiles::Release(std::uint64_t handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -EBADF;
  const Node node = it->second.node;
  handles_.erase(it);
  NodeInfo& info = nodes_[node];
  // Duplicates made by separate opens share one state, so only the release that brings the count
  // to 0 closes it.
  if (--info.state->descriptors > 0) return 0;
  return CloseState(node);
}

// --- batches -----------------------------------------------------------------------

std::optional<std::chrono::milliseconds> UnitFiles::UntilDue() const {
  if (!dueAt_) return std::nullopt;
  const auto left = *dueAt_ - std::chrono::steady_clock::now();
  // A time already past gives 0, not a negative wait, so the caller can use the result as a
  // timeout as it is. With nothing waiting there is no value at all.
  return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

void UnitFiles::CommitDue() {
  if (dueAt_ && std::chrono::steady_clock::now() >= *dueAt_) (void)CommitBatch(true);
}

int UnitFiles::CommitAll() {
  // The batch goes first and takes the closed files; the loop then also reaches files still open
  // and those whose earlier Put failed. One failure does not stop the others, and the first error
  // is the one returned.
  int result = CommitBatch(true);
  // Files still open when the mount ends are put as they are.
  for (auto& [node, info] : nodes_) {
    if (info.state && info.state->changed && !info.unlinked) {
      if (const int error = Put(node, *info.state); error != 0 && result == 0) result = error;
    }
  }
  return result;
}

int UnitFiles::CommitBatch(bool) {
  // Cleared at the start, because everything that waits is dealt with below; the next change sets
  // a new due time.
  dueAt_.reset();
  KeepStreams();
  int result = 0;
  // By folder: each folder's files as one batch, as put makes it.
  std::map<Node, std::vector<Node>> byFolder;
  // Grouped by the parent each node has now, so a file moved since it was closed goes to its
  // present folder.
  for (const Node node : batched_) byFolder[nodes_[node].parent].push_back(node);
  batched_.clear();
  for (auto& [folder, files] : byFolder) {
    std::vector<FatxNewEntry> entries;
    std::vector<Node> putting;
    for (const Node node : files) {
      NodeInfo& info = nodes_[node];
      OpenState& state = *info.state;
      state.pending = false;
      // A file may have been stored by Sync or lost its name since it was closed. It is left out
      // of the batch, but stays in `files`, so its state can still be cleaned up below.
      if (!state.changed || info.unlinked) continue;
      if (state.failure != 0) {
        (void)Put(node, state);
        continue;
      }
      FatxTimes times = state.times.value_or(FatxTimes::AllAt(LocalStampOf(state.changedAt)));
      if (!state.times && !state.isNew) times.created = state.createdStamp;
      FatxNewEntry entry;
      entry.name = info.name;
      entry.sizeBytes = state.sizeBytes;
      entry.info = {state.attributes, times};
      entry.replace = !state.isNew;
      entries.push_back(entry);
      putting.push_back(node);
    }
    if (!entries.empty()) {
      const Outcome outcome = volume_.PutEntries(PathOf(folder), entries, [&](std::size_t index,
                                                                           std::unique_ptr<ByteSource>& content) {
        const OpenState& state = *nodes_[putting[index]].state;
        content = state.gathered.Source(state.sizeBytes);
        return Outcome::Success();
      });
      ++generation_;
      if (outcome.ok()) {
        for (const Node node : putting) {
          nodes_[node].state->changed = false;
          nodes_[node].state->isNew = false;
        }
      } else {
        // One by one, so one file's failure is its own.
        for (const Node node : putting) {
          // `changed` is still set for each of them, so Put does the whole work again for every
          // file. The first error is kept as the result and the rest are still tried.
          if (const int error = Put(node, *nodes_[node].state); error != 0 && result == 0) result = error;
        }
      }
    }
    for (const Node node : files) {
      NodeInfo* info = Find(node);
      // A file opened again while it waited has descriptors and keeps its state; one that could
      // not be stored keeps its bytes.
      if (info != nullptr && info->state && info->state->descriptors == 0 && !info->state->changed) {
        info->state.reset();
        DropIfUnused(node);
      }
    }
  }
  // Folders whose entries changed take the time of their last change.
  std::map<Node, std::time_t> touched;
  // Done after the files are put, so that the time written is the one noted for the folder's
  // change. The list is emptied by the swap, and from then on Fill shows the stored time.
  touched.swap(touched_);
  for (const auto& [folder, when] : touched) {
    NodeInfo* info = Find(folder);
    if (folder == kRoot || info == nullptr || info->unlinked) continue;
    FatxEntry entry;
    const std::string path = PathOf(folder);
    if (!volume_.Stat(path, entry).ok()) continue;
    FatxTimes times = entry.times;
    times.modified = LocalStampOf(when);
    // Skipped when the stored stamp is the same already, which spares a write. A failure is
    // ignored: only the folder's time would be out of date.
    if (!(times == entry.times)) (void)volume_.SetTimes(path, times);
  }
  return result;
}

}  // namespace kallowen
