// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/byte_medium.h"
#include "core/fatx/geometry.h"
#include "core/fatx/table.h"
#include "core/outcome.h"

namespace kallowen {

// One change of a volume put onto the medium in the order that keeps every
// entry pointing at written, chained clusters wherever the medium stops
// taking writes:
//   1. data into clusters the table still calls free;
//   2. the new chains over them, flush (which puts the data down too: no entry
//      reaches either before it, so their order among themselves is free);
//   3. chains in use relinked (a folder grown onto a new cluster, a chain
//      ended early), flush;
//   4. the directory pieces, flush (a piece that must land before another
//      is separated from it by SeparateDirectoryWrites);
//   5. the clusters no entry reaches any more freed, flush.
// Steps with nothing staged are skipped. Several new files of one folder can
// share one commit: their data, chains and entries each go out in one step.
class FatxOrderedWrite {
 public:
  FatxOrderedWrite(ByteMedium& medium, const FatxGeometry& geometry, FatxTable& table)
      : medium_(medium), geometry_(geometry), table_(table) {}
  FatxOrderedWrite(const FatxOrderedWrite&) = delete;
  FatxOrderedWrite& operator=(const FatxOrderedWrite&) = delete;

  // Step 1, written at once: `bytes` (whole clusters) from the start of `firstCluster`.
  Outcome Data(std::uint32_t firstCluster, std::span<const std::uint8_t> bytes);
  // Step 2: set in the table now, so no later Take hands the clusters out.
  void NewChain(const std::vector<std::uint32_t>& chain);
  // Step 3: `cluster`'s entry becomes `next` (a link, or the end of a chain).
  void Relink(std::uint32_t cluster, std::uint32_t next);
  // Step 4: a piece of a folder at `offset` on the medium, as it is now; a
  // piece staged again at the same offset replaces the earlier one.
  void Directory(std::uint64_t offset, std::span<const std::uint8_t> piece);
  // The directory pieces staged so far go out and are flushed before later ones.
  void SeparateDirectoryWrites();
  // Step 5.
  void Free(const std::vector<std::uint32_t>& clusters);

  // Writes what is staged, step by step; nothing is staged after.
  Outcome Commit();

 private:
  struct Piece {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  Outcome WriteTable();

  ByteMedium& medium_;
  const FatxGeometry& geometry_;
  FatxTable& table_;
  bool data_ = false;
  bool chains_ = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> relinks_;
  std::vector<std::vector<Piece>> directory_{1};  // groups, each flushed before the next
  std::vector<std::uint32_t> freed_;
};

}  // namespace kallowen
