// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/byte_source.h"
#include "core/contents/foreign_format.h"
#include "core/outcome.h"

namespace kallowen {

// What a medium holds, told before anything overwrites it (as the mkfs tools
// look before they write). A front-end words it; only Empty, Zeros and
// BlankUnit lose nothing when formatted.
enum class MediumKind {
  Empty,        // no bytes at all: a file made a moment ago
  Zeros,        // every byte looked at is 0 (see MediumContents::wholeRead)
  BlankUnit,    // a FATX memory unit the check finds consistent, with no file or folder
  Unit,         // a consistent memory unit holding files or folders
  DamagedUnit,  // "FATX" at its start, but the check finds damage or nothing to walk
  ConsoleDisk,  // a console hard disk, as ReadConsoleDisk (core/disk/console_disk.h) finds one
  Foreign,      // another file system or a partition table (`foreign` names it)
  Zip,          // a ZIP archive
  Qcow2,        // a qcow2 disk image
  OtherData,    // none of these, and bytes that are not 0
};

struct MediumContents {
  Outcome outcome;  // why the medium could not be read, if it could not; nothing else is then set
  MediumKind kind = MediumKind::Empty;
  std::uint64_t mediumBytes = 0;

  // Unit and DamagedUnit: what could still be counted. The games (root
  // folders named by a title id), their saves and the root's other entries
  // when the root could be listed (`listed`); the files and folders the
  // check's walk reached, and its damage findings, in every case.
  bool listed = false;
  std::uint32_t games = 0;
  std::uint32_t saves = 0;
  std::uint32_t otherEntries = 0;
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::uint32_t damage = 0;

  std::optional<ForeignFormat> foreign;  // Foreign

  // Zeros and OtherData. Every stored byte is read up to the first block that
  // is not 0, holes of a sparse file skipped; a drive is read whole for its
  // first kWholeReadBytes and by kSamples samples over the rest (`wholeRead`
  // false), so a large stick is not read end to end.
  bool wholeRead = false;
  std::uint64_t storedBytes = 0;   // what the medium stores: a sparse file without its holes, else its size
  std::uint64_t firstNonZero = 0;  // OtherData: where the first block that is not 0 starts
};

// A range of bytes a medium stores (a sparse file's data between its holes).
struct StoredRange {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

// What the platform adds to the identification (volume/ fills it in).
struct ContentsProbes {
  // The system's identification of other file systems and partition tables;
  // without one, RecogniseForeignSignature.
  std::function<std::optional<ForeignFormat>(ByteSource&)> foreign;
  // The ranges a sparse file stores; without one (or nothing known), the whole medium.
  std::function<std::optional<std::vector<StoredRange>>()> storedRanges;
  bool sampled = false;  // a drive: read whole only at its start, sampled beyond
};

inline constexpr std::uint64_t kWholeReadBytes = 16u << 20;
inline constexpr std::uint32_t kSamples = 256;

MediumContents IdentifyContents(ByteSource& source, const ContentsProbes& probes = {});

}  // namespace kallowen
