// SPDX-License-Identifier: GPL-3.0-or-later
// What the check of a FATX volume can find, apart from the check itself:
// the tree's walk (check_walk.h) reports these, the check (check.h) gathers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kallowen {

// What a check can find wrong. The comment says what FatxFinding's fields hold.
enum class FatxProblem {
  // The volume as a whole; the walk stops at these, except BadMediaEntry.
  MediumTooShort,        // found: the medium's bytes; expected: the least a volume needs
  // found: the header's sectors per cluster, neither 4 nor 32 (nor 64 or 128 on a disk partition: see
  // FatxClusterReading); expected: the largest cluster the reading takes, 16384 (65536 on a partition)
  NotStickClusters,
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

}  // namespace kallowen
