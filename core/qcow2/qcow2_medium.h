// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/byte_medium.h"
#include "core/qcow2/qcow2_header.h"
#include "core/qcow2/qcow2_host.h"
#include "core/qcow2/qcow2_refcounts.h"

namespace kallowen {

// The guest disk of a QEMU qcow2 image (version 2 or 3, no backing file) as a
// medium: its bytes read through the L1 and L2 tables (zero, compressed and
// standard clusters), and written in place where a cluster is the image's
// own alone, else into a new cluster (a compressed one decompressed first,
// one shared with an internal snapshot copied, so the snapshot keeps its bytes).
//
// A write changes no table: the new clusters' data goes to free clusters and
// the mapping waits in memory (reads see it) until Flush, which writes it in
// the order a cut can only turn into leaked clusters: the data and any new L2
// table, flush; their refcounts, flush; the L2 and L1 entries pointing at
// them, flush; the lowered counts of the clusters they replace, flush.
class Qcow2Medium final : public ByteMedium {
 public:
  enum class Access { Read, Change };

  // Reads and checks the header (ParseQcow2Header's refusals) and the L1
  // table. Nothing is written until the first WriteAt, which first clears the
  // autoclear feature bits (none of them is kept up to date here).
  Outcome Open(Qcow2Host& host, Access access);

  const Qcow2Header& Header() const { return header_; }

  std::uint64_t SizeBytes() const override { return header_.virtualSize; }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  Outcome Flush() override;

 private:
  struct L2Table {
    std::vector<std::uint64_t> entries;
    bool fresh = false;             // in a new cluster, not on disk yet: written whole at Flush
    std::set<std::uint32_t> dirty;  // entries changed since the last Flush (tables on disk)
  };
  class RunWriter;

  Outcome Failed(Status status) const { return Outcome::Failure(status, host_->Path()); }
  Outcome Table(std::uint32_t l1Index, L2Table*& table);
  Outcome WritableTable(std::uint32_t l1Index, L2Table*& table);
  Outcome EntryOf(std::uint64_t guestCluster, std::uint64_t& entry);
  Outcome ReadWhole(std::uint64_t entry, std::span<std::uint8_t> cluster);
  Outcome Inflated(std::uint64_t entry, const std::vector<std::uint8_t>*& cluster);
  Outcome HostRead(std::uint64_t offset, std::span<std::uint8_t> into);
  Outcome HostWrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  Outcome CountOf(std::uint64_t hostOffset, std::uint64_t& count);
  void CompressedRange(std::uint64_t entry, std::uint64_t& offset, std::uint64_t& bytes) const;
  Outcome ClearAutoclear();
  Outcome WriteClusters(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  Outcome CommitTables();
  void ForgetCleanTables();

  Qcow2Host* host_ = nullptr;
  Qcow2Header header_;
  bool writable_ = false;
  bool failed_ = false;  // a write failed: nothing more is committed
  std::uint64_t cluster_ = 0;
  std::uint32_t l2Entries_ = 0;
  std::uint64_t hostEnd_ = 0;
  std::vector<std::uint64_t> l1_;
  std::set<std::uint32_t> dirtyL1_;
  std::unordered_map<std::uint64_t, L2Table> l2_;  // by the table's host offset
  Qcow2Refcounts refcounts_;
  std::set<std::uint64_t> reserved_;   // clusters taken since the last Flush, counted by it
  std::vector<std::uint64_t> released_;  // clusters whose count it lowers once their replacements are in
  std::uint64_t inflatedEntry_ = 0;    // the compressed cluster last decompressed
  std::vector<std::uint8_t> inflated_;
};

}  // namespace kallowen
