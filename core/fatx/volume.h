// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_medium.h"
#include "core/byte_sink.h"
#include "core/byte_source.h"
#include "core/fatx/check.h"
#include "core/fatx/cluster_cache.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/format.h"
#include "core/fatx/geometry.h"
#include "core/fatx/ordered_write.h"
#include "core/fatx/table.h"
#include "core/fatx_time.h"
#include "core/outcome.h"

namespace kallowen {

// The smallest medium FormatFatx makes a volume on: the console's own 8 MiB unit.
inline constexpr std::uint64_t kFatxMinFormatBytes = 8u << 20;
// The largest: a 32-bit table numbers clusters below 0xFFFFFFF0.
inline constexpr std::uint64_t kFatxMaxFormatBytes = std::uint64_t{0xFFFFFFEF} * kStickClusterBytes;

struct FatxFormatOptions {
  std::optional<std::uint32_t> volumeId;  // unset: a random one
  // How the header writes the 16 KiB cluster; memory units' own way unless a
  // volume for PC FATX libraries is wanted.
  FatxConvention convention = FatxConvention::MemoryUnit;
  // 16 KiB on every memory unit. A console disk's F: or G: may be given 32 or
  // 64 KiB, which the header then writes in 512-byte sectors whatever the
  // convention; any other size is refused (BadMediumSize, nothing written).
  std::uint64_t clusterBytes = kStickClusterBytes;
  // How the volume the format replaces is read, so that it is emptied first.
  FatxCheckOptions oldVolume = {};
};

// Makes a blank volume over the whole medium in the memory-unit convention:
// 4 sectors of 4096 bytes a cluster (unless asked otherwise), root directory at cluster 1, the table the
// medium's size needs (FatxTableBytesFor), entries 0xFFF8 and 0xFFFF, the rest
// of the table and the root cluster zero, the header's padding 0xFF. Flushed.
Outcome FormatFatx(ByteMedium& medium, const FatxFormatOptions& options = {});

// A file's attributes and time stamps as put onto the volume.
struct FatxFileInfo {
  std::uint8_t attributes = kFatxArchive;  // the folder bit is ignored
  FatxTimes times;
};

// One file, or one new empty folder, of a batch put into one folder (PutEntries).
struct FatxNewEntry {
  std::string name;             // in the batch's folder
  std::uint64_t sizeBytes = 0;  // a file's content's size, checked with the rest before the first write
  FatxFileInfo info;            // a folder takes only the times
  bool replace = false;         // a file of that name may be there, and is replaced
  bool isFolder = false;
};

// Opens the content of the batch's file `index` when its turn comes (never
// called for a folder); a content of another size than planned is SourceChanged.
using FatxOpenContent = std::function<Outcome(std::size_t index, std::unique_ptr<ByteSource>& content)>;

// What a walk reports for each entry below its start, folders before their contents.
// Returning false stops the walk (Walk then returns success).
using FatxVisitor = std::function<bool(const std::string& path, const FatxEntry& entry)>;

// What Repair did.
struct FatxRepairResult {
  std::uint32_t lostFreed = 0;       // allocated clusters no file or folder reached, now free
  std::uint32_t chainsTrimmed = 0;   // chains longer than their file's size, ended where the size does
  std::uint32_t surplusFreed = 0;    // the clusters those chains held beyond it, now free
};

// Hands on one thing a recovery of lost clusters saved (SaveLost): a folder
// to make, or a file and its bytes, by a '/'-separated path below the place the
// caller keeps them.
using FatxSaveLost = std::function<Outcome(const std::string& path, bool isFolder, std::span<const std::uint8_t> bytes)>;

// A FATX volume on a medium: reads and changes its tree. Paths are '/'-separated
// ("/", "" and "/a/b/" are fine); names match regardless of ASCII letter case.
// Every outcome's path is the path on the volume it concerns.
//
// Changes go through FatxOrderedWrite, in an order that a cut at any point
// leaves every entry pointing at clusters already written and chained: data
// clusters, then their table entries, then the directory entry. Removal marks
// the entry deleted before it frees the chain. Each change is flushed before
// it returns success. What a cut may leave behind is allocated clusters
// nothing reaches.
//
// The volume is read as the check reads it (CheckFatx, run at each open): its
// table is the one the check finds the root after, which need not be the one
// the medium's size needs. A volume the check finds damaged is only changed by
// Repair: a change that trusts a broken chain or a cross-link frees or
// overwrites what another file still holds.
class FatxVolume {
 public:
  enum class Mode {
    Read,
    Change,  // refused (DamagedNotChanged) unless the check finds at most lost clusters and remarks
    Repair,  // opens despite damage; only Repair changes anything, and it decides for itself
  };

  FatxVolume() = default;
  FatxVolume(const FatxVolume&) = delete;
  FatxVolume& operator=(const FatxVolume&) = delete;

  // Checks the volume, then reads the header and the whole allocation table in
  // the check's reading. The medium must outlive the volume. NotFatx where the
  // check finds no tree to walk.
  Outcome Open(ByteMedium& medium, Mode mode, const FatxCheckOptions& check = {});

  // Makes the folder `path` the root every later path starts from (its own
  // path then is "/"): a console disk's saves lie in E:'s \UDATA, a unit's at
  // its root. The check and Repair still cover the whole volume.
  Outcome EnterFolder(std::string_view path);
  // Paths start from the volume's root again.
  void LeaveFolder() { treeCluster_ = rootCluster_; }

  // What the check found at the open (changes since then are not in it).
  const FatxCheckResult& CheckAtOpen() const { return check_; }
  // The check of the whole volume as the medium holds it now, to end a change
  // once the medium is flushed: the verdict CheckFatx gives on the medium, from
  // one reading per change. The header, the table and every cluster a write
  // went to since the open are read from the medium again, so what the change
  // wrote is verified where it lies; the folders no write touched come from
  // what the volume read of them (at the open's check or since: FatxClusterCache).
  // Only while every write to the medium since the open went through the volume.
  FatxCheckResult CheckAfterChange();
  const FatxGeometry& Geometry() const { return geometry_; }
  std::uint32_t VolumeId() const { return volumeId_; }
  std::uint32_t FreeClusters() const { return table_.FreeClusters(); }
  std::uint64_t FreeBytes() const { return std::uint64_t{table_.FreeClusters()} * geometry_.clusterBytes; }

  // The entry `path` names; the root is a folder entry named "" with times zero.
  Outcome Stat(std::string_view path, FatxEntry& entry);
  // The folder's entries in the order they are stored (deleted ones skipped).
  Outcome List(std::string_view path, std::vector<FatxEntry>& entries);
  // The file's bytes into `sink`, front to back, at offsets 0 … size.
  // VolumeDamaged for a file whose chain the check at the open found damaged.
  Outcome ReadFile(std::string_view path, ByteSink& sink);
  // Is `path` a file ReadFile refuses as damaged?
  bool ReadsDamaged(std::string_view path);
  // Every entry below the folder `path`, depth first; paths start with `path`.
  Outcome Walk(std::string_view path, const FatxVisitor& visit);

  // A new empty folder; its parent must exist.
  Outcome MakeFolder(std::string_view path, const FatxTimes& times);
  // A file from `content`, which is read once, front to back, in consecutive
  // ranges from 0 to its SizeBytes(). An existing file is replaced only when
  // `replace` is set (its old clusters freed after the new entry is written);
  // never a folder.
  Outcome PutFile(std::string_view path, ByteSource& content, const FatxFileInfo& info, bool replace);
  // Several files and new folders into the folder `folder` as one change, each
  // as PutFile or MakeFolder makes it, the whole batch checked before the first
  // write: every file's data and every new folder's cleared cluster, and their
  // chains, one flush; the folder linked onto the clusters it grew by, one
  // flush; their entries, one flush; the replaced files' old chains freed, one
  // flush. A failure, a content's among them, leaves nothing but clusters no
  // entry reaches.
  Outcome PutEntries(std::string_view folder, const std::vector<FatxNewEntry>& entries, const FatxOpenContent& open);
  // The one count of the free clusters a batch takes, which PutEntries makes
  // before its first write and a plan of several batches sums
  // (core/saves/copy_plan.cpp): each file's ClustersFor, one cleared cluster
  // for each new folder, and the GrowthFor of the folder they go into.
  //
  // GrowthFor: the clusters the folder `folder` grows by to take `newEntries`
  // more entries. Its deleted slots and every slot from the end of its listing
  // on are taken first; a folder not there yet (NotFound) counts as the one
  // cleared cluster a new folder gets. FolderFull past the root's 4096 entries.
  Outcome GrowthFor(std::string_view folder, std::size_t newEntries, std::uint32_t& grow);
  // The clusters a file of `sizeBytes` fills.
  std::uint32_t ClustersFor(std::uint64_t sizeBytes) const {
    return static_cast<std::uint32_t>((sizeBytes + geometry_.clusterBytes - 1) / geometry_.clusterBytes);
  }
  // A file or an empty folder; with `recursive`, a folder and everything in it.
  Outcome Remove(std::string_view path, bool recursive);
  Outcome SetTimes(std::string_view path, const FatxTimes& times);
  Outcome SetAttributes(std::string_view path, std::uint8_t attributes);  // the folder bit is kept as it is

  // Frees what an interrupted change can leave: allocated clusters nothing
  // reaches, and the surplus of chains longer than their file. Only when the
  // check finds nothing else wrong: otherwise VolumeDamaged, nothing changed,
  // since freeing clusters of a tree that cannot be walked whole may free a file's.
  // With `lostSaved` (after SaveLost), lost folders and hidden entries' chains
  // are freed too: what they held is kept elsewhere.
  Outcome Repair(FatxRepairResult& result, bool lostSaved = false);
  // Hands every chain of clusters nothing reaches to `save` before anything is
  // freed, as fsck keeps orphans: one that holds a folder's listing as the
  // folder "lost-N" (N its first cluster) with the files and folders its
  // entries name inside, each file cut to its size; any other as the file
  // "lost-N" of its whole clusters. `saved`: the top-level chains handed on.
  Outcome SaveLost(const FatxSaveLost& save, std::uint32_t& saved);

  // Reading a file in pieces and moving entries (volume_read_at.cpp, volume_rename.cpp).
  // Up to into.size() bytes of the file from `offset`; `got` says how many (fewer at its end, 0 past it).
  Outcome ReadFileAt(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> into, std::uint64_t& got);
  // Gives the entry `from` the path `to`, replacing a file there (a file only) or an empty folder (a
  // folder only). In its folder: the name rewritten in place, one write; a file replaced in the same
  // 4096 bytes of the folder, one write that renames and deletes. Otherwise a file is copied to `to`
  // and then removed, and a folder made anew at `to`, its entries moved one by one, then removed, so a
  // cut leaves every file reachable, under its old path, its new one or both, and clusters nothing reaches.
  Outcome Rename(std::string_view from, std::string_view to);

 private:
  friend class FatxFile;          // an open file's handle reads its entry and chain once (fatx_file.h)
  friend class FatxStreamedFile;  // a new content written into clusters as it comes, then put (fatx_file.h)

  // A folder as read: its cluster chain and every 64-byte slot in it.
  struct Folder {
    std::string path;  // "/" for the root
    bool isRoot = false;
    std::vector<std::uint32_t> clusters;
    std::vector<std::uint8_t> bytes;  // the chain's clusters one after another
    std::size_t SlotCount() const;
    FatxEntrySpan Slot(std::size_t slot) const;
  };
  // An entry found in its folder; for the root, `slot` is kNoSlot.
  struct Found {
    Folder parent;
    std::size_t slot = 0;
    FatxEntry entry;
  };
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  // The geometry's cluster size as the memory-sized count it is (16384; 32768
  // or 65536 on a disk partition whose header says so).
  std::size_t ClusterSize() const { return static_cast<std::size_t>(geometry_.clusterBytes); }
  // GrowthFor's rule, on a folder's slots: `usable` of them free for new entries.
  Outcome GrowthOf(const std::string& path, bool isRoot, std::size_t clusters, std::size_t usable,
                   std::size_t newEntries, std::uint32_t& grow) const;
  // The entries one cluster of a folder holds.
  std::size_t EntriesPerCluster() const { return ClusterSize() / kFatxDirectoryEntryBytes; }

  // Reading (volume.cpp).
  Outcome RefusedAsDamaged() const;
  // The folder whose chain starts at `first`, from the medium the first time and from
  // folders_ after, under the name `path` the caller reached it by.
  Outcome ReadFolder(std::uint32_t first, const std::string& path, bool isRoot, Folder& folder);
  // A change staged on `folder` (a slot written, a cluster added) is what the
  // volume reads of it from now on; a failed change forgets every folder (Failed).
  void KeepFolder(const Folder& folder, std::size_t slot);
  void ForgetFolders(const std::vector<std::uint32_t>& freed);
  // A folder a change just made: one cleared cluster, known without a read.
  void KeepNewFolder(std::uint32_t cluster);
  Outcome Locate(std::string_view path, Found& found);
  Outcome OpenFolder(std::string_view path, Folder& folder);
  static std::optional<std::size_t> FindInFolder(const Folder& folder, std::string_view name, FatxEntry* entry);

  // Changing (volume_change.cpp), each change through one FatxOrderedWrite.
  Outcome Changeable(const std::string& path, Mode needed = Mode::Change) const;
  Outcome ChainOf(const FatxEntry& entry, const std::string& path, std::vector<std::uint32_t>& chain) const;
  Outcome Failed(Outcome outcome);
  Outcome LocateNew(std::string_view path, Found& found, bool mayExist);
  FatxOrderedWrite NewWrite() { return FatxOrderedWrite(*medium_, geometry_, table_); }
  void WriteSlot(Folder& folder, std::size_t slot, const FatxEntryBytes& bytes, FatxOrderedWrite& write);
  std::size_t FreeSlot(const Folder& folder) const;  // kNoSlot when the folder must grow
  // Every cluster the root's chain and the entries' chains reach, whole (volume_repair.cpp).
  Outcome ReachedClusters(std::vector<bool>& reached);
  bool CanGrow(const Folder& folder) const;
  Outcome Grow(Folder& folder, FatxOrderedWrite& write);
  void PlaceEntry(Folder& folder, std::size_t slot, const FatxEntry& entry, FatxOrderedWrite& write);
  // `content`'s `size` bytes into newly taken clusters, `chain`, staged on `write`.
  Outcome WriteContent(ByteSource& content, std::uint64_t size, std::vector<std::uint32_t>& chain,
                       FatxOrderedWrite& write);
  Outcome RewriteEntry(Found& found);

  ByteMedium* medium_ = nullptr;  // &clusters_ once open: every read and write goes through it
  FatxClusterCache clusters_;     // the directory clusters read, true to the medium
  Mode mode_ = Mode::Read;
  FatxCheckResult check_;
  FatxCheckOptions checkOptions_;
  FatxGeometry geometry_;
  std::uint32_t volumeId_ = 0;
  std::uint32_t rootCluster_ = 1;  // the header's: what Repair walks
  std::uint32_t treeCluster_ = 1;  // where paths start: the root, or the folder EnterFolder chose
  FatxTable table_;
  // Folders read, by first cluster: a change reads each folder once however
  // many lookups pass through it. Past kKeptFolders every reading is
  // dropped at the next read, so a walk of a large tree stays small in memory.
  static constexpr std::size_t kKeptFolders = 256;
  std::map<std::uint32_t, Folder> folders_;
  // Folders lookups found, by the folder paths start from and the path below
  // it in folded letter case, to their first cluster: Locate starts from the
  // deepest one of its path. Dropped whenever a slot that held a folder is
  // written (a folder renamed, moved or removed: WriteSlot) and by Failed.
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> foundFolders_;
};

}  // namespace kallowen
