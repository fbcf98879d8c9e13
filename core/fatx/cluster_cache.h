// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/byte_medium.h"
#include "core/outcome.h"

namespace kallowen {

// The medium an open FatxVolume reads and writes through, keeping the
// directory clusters read from it: the check's walks at the open and after a
// change, and the volume's own folder reads, so that a change reads each
// folder from the medium once however many of them look at it.
//
// The rule that keeps it true: a write drops every kept range it touches
// before it is made (a write that fails leaves nothing stale), so what is kept
// is what the medium holds, as long as nothing writes the medium but through
// this. The header and the table (below the first cluster) are never kept: a
// check always reads them from the medium.
class FatxClusterCache final : public ByteMedium {
 public:
  // Wraps `medium` (which must outlive the use), nothing kept.
  void Attach(ByteMedium& medium);
  void Drop() { kept_.clear(); keptBytes_ = 0; }
  // While recording, every read past the table's start (a check's directory
  // clusters: a check reads nothing else there) is kept.
  void Record(bool on) { recording_ = on; }
  // A read that is kept, recording or not: a folder's cluster.
  Outcome ReadKept(std::uint64_t offset, std::span<std::uint8_t> into);

  std::uint64_t SizeBytes() const override { return medium_ ? medium_->SizeBytes() : 0; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override { return medium_->Flush(); }

 private:
  Outcome Read(std::uint64_t offset, std::span<std::uint8_t> into, bool keep);

  // Past this much kept a large tree's later folders are read and not kept.
  static constexpr std::uint64_t kMaxKeptBytes = std::uint64_t{16} << 20;
  ByteMedium* medium_ = nullptr;
  bool recording_ = false;
  std::map<std::uint64_t, std::vector<std::uint8_t>> kept_;  // by offset
  std::uint64_t keptBytes_ = 0;
  std::uint64_t longestKept_ = 0;
};

}  // namespace kallowen
