// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/fatx/fatx_file.h"
#include "core/fatx/volume.h"

namespace kallowen {

// A mounted unit's files as the kernel's FUSE requests name them: by node.
// Every call returns 0 (or a byte count) for success and a negative errno for
// a failure, as FUSE wants them.
//
// Nodes: one per file or folder the kernel knows, numbered once and never
// again, the same for every letter case of its name (names are compared as
// FATX does), kept across renames and while an unlinked file is still open.
// The kernel's lookups are counted and forgotten as it says.
//
// Open files: one open state per node, shared by every descriptor of it, so
// each descriptor sees every write. The state gathers the file's bytes in a
// temporary file of its own (unnamed, in `tempFolder`) from its first change;
// until then reads go straight to its clusters through a FatxFile handle.
// When the last descriptor is closed the state is put onto the volume as a
// whole new file beside the original (new clusters, then the table, then the
// entry swapped), so a cut leaves the old file or the new one. Small files
// closed in a burst are put together into their folder, as one batch, at most
// kCommitDelay later, and at every fsync and at the end of the mount.
// The space a state's new file needs is counted from its first write: a write
// past the volume's free space fails with ENOSPC, and a state whose write
// failed is never put over anything.
class UnitFiles {
 public:
  using Node = std::uint64_t;
  static constexpr Node kRoot = 1;
  static constexpr std::chrono::milliseconds kCommitDelay{200};
  static constexpr std::uint64_t kBatchedBytes = 1u << 20;  // larger files are put at their close

  // An entry the kernel should drop from its cache (another spelling of a
  // name that is gone), told from outside any request.
  using Forgotten = std::function<void(Node parent, const std::string& name)>;

  UnitFiles(FatxVolume& volume, bool readOnly, std::string tempFolder, Forgotten forgotten = {});
  ~UnitFiles();
  UnitFiles(const UnitFiles&) = delete;
  UnitFiles& operator=(const UnitFiles&) = delete;

  // Entries: `st.st_ino` is the node; each success counts one lookup.
  int Lookup(Node parent, const std::string& name, struct stat& st);
  void Forget(Node node, std::uint64_t lookups);
  // Is `name` the spelling the volume stores for the node? The kernel keeps
  // other spellings for no time at all, so none of them outlives a change.
  bool IsStoredName(Node node, const std::string& name) const;
  int GetAttr(Node node, struct stat& st);
  // `toSet`: FUSE_SET_ATTR_* bits.
  int SetAttr(Node node, const struct stat& wanted, int toSet, struct stat& st);
  struct Listed {
    std::string name;
    Node node;  // a number for the listing only, where the kernel knows no node for it
    bool folder = false;
  };
  int ListFolder(Node folder, std::vector<Listed>& entries);
  int StatFs(struct statvfs& st);

  int MakeFolder(Node parent, const std::string& name, struct stat& st);
  int RemoveFile(Node parent, const std::string& name);
  int RemoveFolder(Node parent, const std::string& name);
  int Rename(Node parent, const std::string& name, Node newParent, const std::string& newName, unsigned int flags);

  // `handle`: a descriptor of the node's open state.
  int Create(Node parent, const std::string& name, mode_t mode, int flags, struct stat& st, std::uint64_t& handle);
  int Open(Node node, int flags, std::uint64_t& handle);
  int Read(std::uint64_t handle, std::uint64_t offset, std::span<std::uint8_t> into);
  int Write(std::uint64_t handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  int Flush(std::uint64_t handle);
  int Sync(std::uint64_t handle);
  int Release(std::uint64_t handle);

  // Batched files and folder times: due ones, all of them (an fsync of a folder), or
  // those and every file still open (the end of the mount).
  std::optional<std::chrono::milliseconds> UntilDue() const;
  void CommitDue();
  int CommitBatched() { return CommitBatch(true); }
  int CommitAll();

 private:
  // An open file's bytes once it changes: in memory while small, else in an
  // unnamed temporary file (so they survive no kill).
  class Gathered {
   public:
    static constexpr std::uint64_t kInMemoryBytes = 1u << 20;  // one file's most in memory
    static constexpr std::uint64_t kAllInMemoryBytes = 64u << 20;  // every open file's together
    Gathered() = default;
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    ~Gathered() { Close(); }
    bool Active() const { return inMemory_ || fd_ >= 0; }
    // Negative errnos; `sizeBytes` is what it will hold first.
    int Start(const std::string& tempFolder, std::uint64_t sizeBytes, std::uint64_t& memoryBytes);
    int WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    int ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;  // a byte count
    int Resize(std::uint64_t sizeBytes);
    std::unique_ptr<ByteSource> Source(std::uint64_t sizeBytes) const;
    void Close();

   private:
    int Spill(std::uint64_t upTo);
    std::string tempFolder_;
    std::uint64_t* memoryBytes_ = nullptr;
    bool inMemory_ = false;
    std::vector<std::uint8_t> bytes_;
    int fd_ = -1;
  };

  struct OpenState {
    int descriptors = 0;
    bool isNew = false;    // created, not yet on the volume
    bool changed = false;  // differs from what the volume holds
    bool pending = false;  // closed, waiting for its batch
    int failure = 0;       // a write failed with this errno: never put over anything
    Gathered gathered;     // from the first change on
    std::uint64_t sizeBytes = 0;
    std::uint8_t attributes = kFatxArchive;
    std::optional<FatxTimes> times;  // set while open: put with the file
    FatxStamp createdStamp{};
    std::time_t changedAt = 0;
    FatxFile file;  // reads before the first change
    // A large file written front to back from empty goes straight into free
    // clusters instead of `gathered`; `sequential` says whether it still may.
    std::unique_ptr<FatxStreamedFile> streamed;
    bool sequential = false;
    std::uint64_t fileGeneration = 0;
  };
  struct NodeInfo {
    Node parent = 0;
    std::string name;  // as stored
    bool folder = false;
    bool unlinked = false;
    std::uint64_t lookups = 0;
    std::uint64_t children = 0;  // nodes below it: it is kept while they are
    std::set<std::string> spellings;  // the names the kernel looked it up by
    std::unique_ptr<OpenState> state;
    // What FATX cannot keep, as set while mounted: shown while the volume's coarser value still matches.
    std::optional<std::time_t> mtimeSet;
    std::optional<mode_t> modeSet;
  };
  struct Descriptor {
    Node node = 0;
    bool writable = false;
    bool append = false;
  };

  NodeInfo* Find(Node node);
  std::string PathOf(Node node) const;
  std::optional<Node> Child(Node parent, const std::string& name) const;
  // The node for `name` in `parent`: known, or found on the volume (then `entry` is read).
  int Resolve(Node parent, const std::string& name, Node& node, FatxEntry* entry);
  Node AddNode(Node parent, const FatxEntry& entry);
  void Unlink(Node node, const std::string& used);  // gone from its folder: no name, kept while open or looked up
  void DropIfUnused(Node node);
  void ForgetSpellings(NodeInfo& info, const std::string& used);
  void Touch(Node folder);

  int Fill(Node node, NodeInfo& info, const FatxEntry* known, struct stat& st);
  OpenState& StateOf(NodeInfo& info, const FatxEntry& entry);
  int Gather(Node node, OpenState& state, bool empty);
  int Unstream(OpenState& state);  // a streamed file's bytes into `gathered`, for writes elsewhere than its end
  // The first `bytes` of `from` (a file on the volume: open, or streamed) into `into`.
  template <typename File>
  int CopyToGathered(File& from, std::uint64_t bytes, Gathered& into);
  void KeepStreams();              // their clusters set again after a failed change read the table anew
  int TempError(int error);
  std::uint64_t ReservedClusters(const OpenState* except) const;
  int Room(const OpenState& state, std::uint64_t newBytes);
  int Put(Node node, OpenState& state);
  int CloseState(Node node);  // the last descriptor went: put, batch or drop
  int CommitBatch(bool all);
  int Truncate(Node node, NodeInfo& info, std::uint64_t size);
  int SetTimes(Node node, NodeInfo& info, const struct stat& wanted, int toSet);
  int SetMode(Node node, NodeInfo& info, mode_t mode);

  FatxVolume& volume_;
  bool readOnly_;
  std::string tempFolder_;
  Forgotten forgotten_;
  uid_t owner_;
  gid_t group_;
  std::time_t mountedAt_;
  bool toldTempFailure_ = false;
  Node nextNode_ = kRoot + 1;
  std::uint64_t nextHandle_ = 1;
  std::uint64_t memoryBytes_ = 0;  // gathered in memory, all open files together
  std::uint64_t generation_ = 1;  // counts changes that may move a file's clusters
  std::map<Node, NodeInfo> nodes_;
  std::map<std::pair<Node, std::string>, Node> byName_;  // (folder, name key) -> node
  std::map<std::uint64_t, Descriptor> handles_;
  std::set<Node> batched_;
  std::map<Node, std::time_t> touched_;  // folders whose entries changed since the last batch
  std::optional<std::chrono::steady_clock::time_point> dueAt_;
};

// The errno a file system call returns for the engine's outcome.
int ErrnoFor(const Outcome& outcome);

}  // namespace kallowen
