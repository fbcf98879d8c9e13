#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/capacity.h"
#include "core/fatx/format.h"
#include "core/fatx/geometry.h"
#include "core/outcome.h"

namespace kallowen {

// What a check can find wrong. The comment says what FatxFinding's fields hold.
enum class FatxProblem {
  // The volume as a whole; the walk stops at these, except BadMediaEntry.
  MediumTooShort,        // found: the medium's bytes; expected: the least a volume needs
  NotStickClusters,      // found: the header's sectors per cluster, neither 4 nor 32 (see FatxClusterReading)
  BadRootCluster,        // found: the header's root directory cluster, 0
  BadMediaEntry,         // found: allocation table entry 0; expected: 0xFFF8 (0xFFFFFFF8 in a 32-bit table)
  // One chain each; path: the file or folder whose chain it is ("/" the root).
  ChainPastLastCluster,  // cluster: the cluster number reached; expected: the last usable cluster
  ChainIntoFreeCluster,  // cluster: a cluster of the chain that the table marks free
  ChainBadEntry,         // cluster: a cluster of the chain; found: its entry (reserved, bad or invalid)
  CrossLinked,           // cluster: reached before by otherPath (path itself: twice in one chain)
  ChainTooShort,         // expected: the clusters the entry's size needs; found: the chain's clusters
  ChainTooLong,          // as ChainTooShort; heldBytes: the clusters beyond the size's, in bytes
  // Directory entries.
  BadEntryLength,        // path: the folder; cluster: its cluster holding the entry; found: the name length
  BadName,               // path: the entry's path, its name as stored
  FolderSizeNotZero,     // path: the folder; found: its entry's size field
  SameNameTwice,         // path and otherPath: two entries of one folder whose names match regardless of case
  FolderAsFile,          // path: an empty file whose first cluster holds a folder's listing (a lost folder bit)
  UnknownAttributes,     // path: the entry; found: its attribute byte, with bits FATX does not define
  // The allocation table as a whole.
  LostClusters,          // cluster: the first of `count` allocated clusters that nothing reaches, as a cut
                         // change leaves them: no entry names them, or only a removed one
  LostFolder,            // cluster: the first of a chain that nothing reaches yet holds a folder's listing;
                         // count: its clusters and those of every lost chain it names
  LostHiddenEntry,       // path: a folder; cluster: the first of a lost chain an entry after the end of
                         // its listing names; count: as LostFolder
  EntryPastLastCluster,  // cluster: the first of `count` non-zero entries past the last usable cluster
};

// Damage: data missing or at risk; the volume is inconsistent. A remark costs
// space (or is untidy) but loses nothing: a chain longer than its file, a
// folder whose size field is not 0.
enum class FatxSeverity { Damage, Remark };

constexpr FatxSeverity SeverityOf(FatxProblem problem) {
  return problem == FatxProblem::ChainTooLong || problem == FatxProblem::FolderSizeNotZero ? FatxSeverity::Remark
                                                                                            : FatxSeverity::Damage;
}

struct FatxFinding {
  FatxProblem problem = FatxProblem::MediumTooShort;
  std::string path{};  // paths deeper than kMaxFatxPathChars are shortened: "/top/.../parent/name"
  std::string otherPath{};
  std::uint32_t cluster = 0;
  std::uint32_t count = 1;
  std::uint64_t expected = 0;
  std::uint64_t found = 0;
  std::uint64_t heldBytes = 0;  // a remark's space on the medium that holds nothing

  FatxSeverity Severity() const { return SeverityOf(problem); }
};

// Findings beyond this many are only counted: a volume of random bytes has thousands.
inline constexpr std::size_t kMaxFatxFindings = 64;
// A finding's path is spelled out up to about this many characters (the FATX
// limit is 240); a deeper one keeps its first folder and its last names.
inline constexpr std::size_t kMaxFatxPathChars = 240;

struct FatxCheckResult {
  Outcome outcome;         // why the medium could not be read, if it could not; nothing else is then set
  bool signature = false;  // the first four bytes are "FATX"; nothing below is set without it
  FatxHeader header;
  FatxClusterReading clusterReading;  // the header's sectors per cluster read under both conventions
  std::uint64_t mediumBytes = 0;
  std::uint64_t clusterBytes = 0;  // 16384 under either convention; 0 when the header follows neither

  // The reading of the volume the check walked: where its allocation table
  // ends and so its root directory begins (see CheckFatx for how it is chosen).
  // Unset when the header or the medium's length leaves nothing to walk.
  bool walked = false;
  std::uint64_t tableBytes = 0;   // its allocation table
  std::uint64_t entryBytes = 0;   // 2 or 4: the table's entry width
  std::uint64_t rootOffset = 0;   // where its root directory starts
  std::uint32_t lastCluster = 0;  // the last usable cluster under it
  std::optional<StickCapacity> carried;  // the stick layout whose table that is, if any

  // The table the medium's length needs, and the stick layout carrying it, if any.
  std::uint64_t neededTableBytes = 0;
  std::optional<StickCapacity> needed;

  // What the walk reached.
  std::uint32_t files = 0;
  std::uint32_t folders = 0;  // the root not counted
  std::uint32_t usedClusters = 0;
  std::uint32_t freeClusters = 0;

  std::vector<FatxFinding> findings;  // the first kMaxFatxFindings, damage and remarks, in the order found
  std::uint32_t findingsNotKept = 0;
  std::uint32_t damage = 0;        // findings of each severity, kept or not
  std::uint32_t remarks = 0;
  std::uint64_t remarkBytes = 0;   // the space the remarks hold, kept or not

  // The paths of every entry whose chain or entry the check found damaged (a
  // chain past the last cluster, into a free cluster, onto a bad entry, cross-
  // linked, shorter than its size; a folder that lost its folder bit), sorted,
  // kept however many findings are: their bytes would not be the file's.
  std::vector<std::string> damagedChains;

  bool Consistent() const { return outcome.ok() && signature && walked && damage == 0; }
  // Nothing but clusters no entry reaches (and remarks): what an interrupted
  // change leaves. Such a volume may be changed; any other damage is refused.
  bool OnlyLostClusters() const;
  // The first finding that is damage other than lost clusters, if any is kept.
  const FatxFinding* FirstDamage() const;
  // Is `path` (as stored, as the walk spells it) among damagedChains?
  bool ChainDamaged(std::string_view path) const;
  // The volume's table is the one the medium needs: a stick layout's, or for
  // media none of them suits, the table of the medium's own size.
  bool SuitsMedium() const { return walked && tableBytes == neededTableBytes; }
};

// Checks the FATX volume at offset 0 of `source`, whose length is the medium's:
// the header and its convention; which table the volume carries and whether it
// is the one the medium needs; the directory tree walked from the root with
// every cluster chain followed through the allocation table. Reads only the
// header, the table and the directories' clusters.
FatxCheckResult CheckFatx(ByteSource& source);

}  // namespace kallowen
