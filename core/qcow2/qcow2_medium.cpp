// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/qcow2/qcow2_medium.h"

#include <algorithm>
#include <cstring>

#include "core/qcow2/qcow2_inflate.h"

namespace kallowen {
namespace {

// Translates guest offsets of an opened image into host offsets and moves the bytes. Open must
// come first: it fills the header, the L1 table and the refcounts that the other calls use. A read
// takes each guest cluster's L2 entry and fetches, inflates or zero-fills accordingly. A write
// sends its data to the host before it returns, but leaves the changed mapping in l1_ and l2_,
// with the clusters taken in reserved_ and those given up in released_. Flush commits these in
// order, and after a failed write both WriteAt and Flush refuse until Open runs again.
constexpr std::uint64_t kCopied = std::uint64_t{1} << 63;      // refcount exactly one: writable in place
constexpr std::uint64_t kCompressed = std::uint64_t{1} << 62;
constexpr std::uint64_t kZeroFlag = 1;                          // version 3: the cluster reads as zeros
constexpr std::uint64_t kOffsetMask = 0x00fffffffffffe00ULL;    // bits 9–55
// A threshold for dropping tables, not a hard limit: changed tables stay, and a single call may
// load more. With 64 KiB clusters, 128 tables hold 8 MiB of entries.
constexpr std::size_t kMaxCachedTables = 128;
constexpr std::size_t kMaxRunBytes = 8u << 20;

}  // namespace

// Host writes gathered into runs of adjacent offsets, so a long write of new
// clusters taken one after another goes down as a few large writes. Bytes
// that stay put until Done (the caller's) are written from where they are
// while they also follow each other in memory; others are copied.
class Qcow2Medium::RunWriter {
 public:
  explicit RunWriter(Qcow2Medium& medium) : medium_(medium) {}

  // Holds the bytes back until a gap or the size cap forces the gathered run out, so an error
  // returned here may belong to an earlier piece. `stays` promises that the bytes remain valid and
  // unchanged until they are written.
  Outcome Add(std::uint64_t offset, std::span<const std::uint8_t> bytes, bool stays) {
    const std::size_t length = Length();
    // A run starting at 0x50000 with 0x10000 bytes is continued only by offset 0x60000; any other
    // offset writes it out first.
    if (length != 0 && (offset != start_ + length || length + bytes.size() > kMaxRunBytes)) {
      if (Outcome done = Done(); !done.ok()) return done;
    }
    if (Length() == 0) {
      start_ = offset;
      if (stays) {
        view_ = bytes;
        return Outcome::Success();
      }
    } else if (!view_.empty() && stays && bytes.data() == view_.data() + view_.size()) {
      // Adjacent in memory as well as on the host: the view just gets longer and nothing is
      // copied.
      view_ = std::span(view_.data(), view_.size() + bytes.size());
      return Outcome::Success();
    }
    // The new bytes can't extend the view, so what it covers moves into run_. From then on this
    // run copies each piece, even one that stays, until Done.
    if (!view_.empty()) {
      run_.assign(view_.begin(), view_.end());
      view_ = {};
    }
    run_.insert(run_.end(), bytes.begin(), bytes.end());
    return Outcome::Success();
  }

  Outcome Done() {
    if (Length() == 0) return Outcome::Success();
    Outcome written = medium_.HostWrite(start_, view_.empty() ? std::span<const std::uint8_t>(run_) : view_);
    // Emptied after a failed write too; HostWrite has set failed_ by then, so the lost run can't
    // be committed.
    run_.clear();
    view_ = {};
    return written;
  }

 private:
  // At most one of view_ and run_ holds bytes between calls, so the one in use gives the run's
  // length.
  std::size_t Length() const { return view_.empty() ? run_.size() : view_.size(); }

  Qcow2Medium& medium_;
  std::uint64_t start_ = 0;
  std::span<const std::uint8_t> view_;
  std::vector<std::uint8_t> run_;
};

// Resets the whole state, so a mapping not yet flushed from an earlier Open is dropped. Tables are
// not checked against the refcounts here; WritableTable and WriteClusters look at a count when
// they need it.
Outcome Qcow2Medium::Open(Qcow2Host& host, Access access) {
  host_ = &host;
  writable_ = access == Access::Change;
  failed_ = false;
  hostEnd_ = host.SizeBytes();
  std::vector<std::uint8_t> first(Qcow2Header::kReadBytes, 0);
  std::size_t got = 0;
  if (Outcome read = host.ReadAt(0, first, got); !read.ok()) return read;
  // A file shorter than the header buffer is cut to what arrived, so the parser sees its real
  // length rather than padding.
  first.resize(got);
  if (Outcome parsed = ParseQcow2Header(first, hostEnd_, host.Path(), header_); !parsed.ok()) return parsed;
  cluster_ = header_.ClusterBytes();
  // An entry takes 8 bytes: a 64 KiB cluster holds 8192 of them, so one L2 table maps 512 MiB of
  // guest disk.
  l2Entries_ = static_cast<std::uint32_t>(cluster_ / 8);

  std::vector<std::uint8_t> l1(std::size_t{header_.l1Entries} * 8);
  if (Outcome read = HostRead(header_.l1Offset, l1); !read.ok()) return read;
  l1_.resize(header_.l1Entries);
  for (std::size_t i = 0; i < l1_.size(); ++i) {
    l1_[i] = Qcow2Be(std::span(l1).subspan(i * 8, 8));
    // The mask leaves multiples of 512, which is not enough: with 64 KiB clusters a table at
    // 0x50200 is refused.
    if ((l1_[i] & kOffsetMask) % cluster_ != 0) return Failed(Status::Qcow2Damaged);
  }
  l2_.clear();
  dirtyL1_.clear();
  reserved_.clear();
  released_.clear();
  inflatedEntry_ = 0;
  // refcounts_ keeps a pointer to hostEnd_ and raises it for its own writes, so this object must
  // stay at its address after Open.
  return refcounts_.Load(host, header_, hostEnd_);
}

Outcome Qcow2Medium::HostRead(std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  if (Outcome read = host_->ReadAt(offset, into, got); !read.ok()) return read;
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), 0);  // past the file's end: zeros
  return Outcome::Success();
}

// Writes by this class go through here, so that a failure sets failed_ and hostEnd_ follows the
// file's growth. New refcount blocks and tables are placed by hostEnd_; if it lagged behind, they
// could land on data.
Outcome Qcow2Medium::HostWrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  Outcome written = host_->WriteAt(offset, bytes);
  if (!written.ok()) {
    failed_ = true;
    return written;
  }
  hostEnd_ = std::max(hostEnd_, offset + bytes.size());
  return written;
}

// Tells the committed count. A cluster taken since the last Flush still shows 0, so callers first
// look at reserved_ or a table's `fresh` flag.
Outcome Qcow2Medium::CountOf(std::uint64_t hostOffset, std::uint64_t& count) {
  return refcounts_.Count(hostOffset / cluster_, count);
}

// Changed and fresh tables are kept because they hold the only copy of their mapping. Erasing
// invalidates pointers handed out by Table, so this runs only where none is held: at the start of
// a read or write and at the end of Flush.
void Qcow2Medium::ForgetCleanTables() {
  if (l2_.size() < kMaxCachedTables) return;
  for (auto it = l2_.begin(); it != l2_.end();) {
    it = !it->second.fresh && it->second.dirty.empty() ? l2_.erase(it) : std::next(it);
  }
}

// Success with a null `table` means L1 has no table there. The pointer survives later insertions,
// since unordered_map doesn't move its elements, but not ForgetCleanTables.
Outcome Qcow2Medium::Table(std::uint32_t l1Index, L2Table*& table) {
  table = nullptr;
  const std::uint64_t offset = l1_[l1Index] & kOffsetMask;
  if (offset == 0) return Outcome::Success();
  if (const auto found = l2_.find(offset); found != l2_.end()) {
    table = &found->second;
    return Outcome::Success();
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cluster_));
  if (Outcome read = HostRead(offset, bytes); !read.ok()) return read;
  L2Table loaded;
  loaded.entries.resize(l2Entries_);
  for (std::uint32_t i = 0; i < l2Entries_; ++i) loaded.entries[i] = Qcow2Be(std::span(bytes).subspan(i * 8, 8));
  table = &(l2_[offset] = std::move(loaded));
  return Outcome::Success();
}

// With 8192 entries per table, guest cluster 20000 is slot 3616 of table 2. Without a table the
// entry is 0, which the readers treat as zeros.
Outcome Qcow2Medium::EntryOf(std::uint64_t guestCluster, std::uint64_t& entry) {
  entry = 0;
  L2Table* table = nullptr;
  if (Outcome found = Table(static_cast<std::uint32_t>(guestCluster / l2Entries_), table); !found.ok()) return found;
  if (table != nullptr) entry = table->entries[static_cast<std::size_t>(guestCluster % l2Entries_)];
  return Outcome::Success();
}

// Where a compressed cluster's bytes lie: from its offset to the end of its last 512-byte sector.
void Qcow2Medium::CompressedRange(std::uint64_t entry, std::uint64_t& offset, std::uint64_t& bytes) const {
  // The split between offset and sector count depends on the cluster size. For 64 KiB (16 bits)
  // the shift is 54: bits 0–53 are the byte offset, bits 54–61 the number of sectors less one.
  const std::uint32_t shift = 62 - (header_.clusterBits - 8);
  offset = entry & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t sectors = ((entry >> shift) & ((std::uint64_t{1} << (header_.clusterBits - 8)) - 1)) + 1;
  // The first sector counts whole although the data may begin inside it. Offset 0x50300 with 3
  // sectors: 0x50200 + 0x600 ends at 0x50800, which leaves 0x500 bytes.
  bytes = (offset & ~std::uint64_t{511}) + sectors * 512 - offset;
}

// Keeps the last decompressed cluster, so small reads that follow each other in it inflate it
// once. The result points at inflated_ and holds until the next call with another entry.
Outcome Qcow2Medium::Inflated(std::uint64_t entry, const std::vector<std::uint8_t>*& cluster) {
  cluster = &inflated_;
  if (entry == inflatedEntry_ && !inflated_.empty()) return Outcome::Success();
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  CompressedRange(entry, offset, bytes);
  std::vector<std::uint8_t> compressed(static_cast<std::size_t>(bytes));
  if (Outcome read = HostRead(offset, compressed); !read.ok()) return read;
  inflated_.resize(static_cast<std::size_t>(cluster_));
  // The buffer is about to be overwritten: if inflating fails, its partial content must not pass
  // for the old entry's. 0 can stand for "none" because a compressed entry has bit 62 set.
  inflatedEntry_ = 0;
  if (Outcome done = InflateQcow2Cluster(compressed, inflated_, host_->Path()); !done.ok()) return done;
  inflatedEntry_ = entry;
  return Outcome::Success();
}

// The whole guest cluster an L2 entry maps, whatever its kind.
Outcome Qcow2Medium::ReadWhole(std::uint64_t entry, std::span<std::uint8_t> cluster) {
  // Tested before anything else, because in a compressed entry the low bits belong to the byte
  // offset: neither the zero flag nor the offset mask applies.
  if ((entry & kCompressed) != 0) {
    const std::vector<std::uint8_t>* inflated = nullptr;
    if (Outcome done = Inflated(entry, inflated); !done.ok()) return done;
    std::copy(inflated->begin(), inflated->end(), cluster.begin());
    return Outcome::Success();
  }
  const std::uint64_t host = entry & kOffsetMask;
  // The flag wins over a host offset: a version 3 zero cluster may keep one, but its bytes there
  // are not read. In version 2 the bit is ignored.
  if (host == 0 || (header_.version >= 3 && (entry & kZeroFlag) != 0)) {
    std::fill(cluster.begin(), cluster.end(), 0);
    return Outcome::Success();
  }
  return HostRead(host, cluster);
}

// Sees writes not yet flushed, as their data is on the host and their mapping in l2_. On failure
// `into` may be partly filled.
Outcome Qcow2Medium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  // Compared by subtraction, so that a huge offset plus a length can't wrap round and pass.
  if (offset > SizeBytes() || into.size() > SizeBytes() - offset) return Failed(Status::ReadFailed);
  ForgetCleanTables();
  // Standard clusters that follow each other on the host are read in one go.
  std::uint64_t runHost = 0;
  std::size_t runAt = 0;
  std::size_t runBytes = 0;
  const auto readRun = [&]() {
    if (runBytes == 0) return Outcome::Success();
    Outcome read = HostRead(runHost, into.subspan(runAt, runBytes));
    runBytes = 0;
    return read;
  };
  std::size_t done = 0;
  while (done < into.size()) {
    const std::uint64_t at = offset + done;
    const std::uint64_t inner = at % cluster_;
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(cluster_ - inner, into.size() - done));
    std::uint64_t entry = 0;
    if (Outcome found = EntryOf(at / cluster_, entry); !found.ok()) return found;
    const std::uint64_t host = entry & kOffsetMask;
    // Means nothing for a compressed entry, so both branches below look at kCompressed as well.
    const bool zero = host == 0 || (header_.version >= 3 && (entry & kZeroFlag) != 0);
    if ((entry & kCompressed) == 0 && !zero) {
      // The pieces must follow each other in the buffer too: a zero cluster between two that are
      // adjacent on the host leaves a gap there, which one read would overwrite. Clusters at
      // 0x50000 and 0x60000 read in sequence become one 128 KiB read.
      if (runBytes != 0 && runHost + runBytes == host + inner && runAt + runBytes == done) {
        runBytes += piece;
      } else {
        if (Outcome read = readRun(); !read.ok()) return read;
        runHost = host + inner;
        runAt = done;
        runBytes = piece;
      }
    } else if ((entry & kCompressed) != 0) {
      const std::vector<std::uint8_t>* inflated = nullptr;
      if (Outcome inflatedOk = Inflated(entry, inflated); !inflatedOk.ok()) return inflatedOk;
      std::memcpy(into.data() + done, inflated->data() + inner, piece);
    } else {
      std::memset(into.data() + done, 0, piece);
    }
    done += piece;
  }
  // The last run is still pending when the loop ends.
  return readRun();
}

// The L2 table of `l1Index` as one this image alone uses: a new one where
// none is there, a copy where the table is shared with a snapshot (the L1
// entry then points at the copy, and the old table's count drops at Flush).
Outcome Qcow2Medium::WritableTable(std::uint32_t l1Index, L2Table*& table) {
  if (Outcome found = Table(l1Index, table); !found.ok()) return found;
  const std::uint64_t offset = l1_[l1Index] & kOffsetMask;
  if (table != nullptr) {
    // Must come before the count: a fresh table's cluster is only reserved, so its count of 0
    // would look like damage.
    if (table->fresh) return Outcome::Success();
    std::uint64_t count = 0;
    if (Outcome counted = CountOf(offset, count); !counted.ok()) return counted;
    if (count == 0) return Failed(Status::Qcow2Damaged);
    if (count == 1) {
      // Used once but not marked so: the flag is put right in L1 and goes to disk with the next
      // Flush.
      if ((l1_[l1Index] & kCopied) == 0) {
        l1_[l1Index] |= kCopied;
        dirtyL1_.insert(l1Index);
      }
      return Outcome::Success();
    }
  }
  L2Table copy;
  copy.entries = table != nullptr ? table->entries : std::vector<std::uint64_t>(l2Entries_, 0);
  copy.fresh = true;
  std::uint64_t index = 0;
  if (Outcome taken = refcounts_.Reserve(reserved_, index); !taken.ok()) return taken;
  // Only this image's use is given up; the snapshot's keeps the old table's cluster counted.
  if (offset != 0) released_.push_back(offset / cluster_);
  const std::uint64_t newOffset = index * cluster_;
  l1_[l1Index] = newOffset | kCopied;
  dirtyL1_.insert(l1Index);
  table = &(l2_[newOffset] = std::move(copy));
  return Outcome::Success();
}

// Flushed before any guest data goes down, so a cut can't leave changed data under bits that still
// vouch for the old state. Clearing the field in memory makes this a one-time cost per Open.
Outcome Qcow2Medium::ClearAutoclear() {
  if (header_.version < 3 || header_.autoclear == 0) return Outcome::Success();
  const std::uint8_t zero[8] = {};
  if (Outcome written = HostWrite(kQcow2AutoclearField, zero); !written.ok()) return written;
  if (Outcome flushed = host_->Flush(); !flushed.ok()) {
    failed_ = true;
    return flushed;
  }
  header_.autoclear = 0;
  return Outcome::Success();
}

Outcome Qcow2Medium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!writable_) return Failed(Status::ReadOnlyVolume);
  if (failed_) return Failed(Status::WriteFailed);
  if (offset > SizeBytes() || bytes.size() > SizeBytes() - offset) return Failed(Status::WriteFailed);
  if (Outcome cleared = ClearAutoclear(); !cleared.ok()) return cleared;
  // A write that stops half-way may have mapped clusters whose data never
  // went down: nothing of it, nor anything after it, is committed.
  Outcome written = WriteClusters(offset, bytes);
  if (!written.ok()) failed_ = true;
  return written;
}

// Cuts the write at cluster borders and decides for each piece whether it overwrites its cluster
// or moves to a new one. The mapping may change in memory before the writer has sent the data, so
// an error part-way has to stop all later commits.
Outcome Qcow2Medium::WriteClusters(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  ForgetCleanTables();
  RunWriter writer(*this);
  std::vector<std::uint8_t> whole;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::uint64_t at = offset + done;
    const std::uint64_t guest = at / cluster_;
    const std::uint64_t inner = at % cluster_;
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(cluster_ - inner, bytes.size() - done));
    const std::span<const std::uint8_t> part = bytes.subspan(done, piece);
    std::uint64_t entry = 0;
    if (Outcome found = EntryOf(guest, entry); !found.ok()) return found;
    const std::uint64_t host = entry & kOffsetMask;
    const bool compressed = (entry & kCompressed) != 0;
    const bool zero = !compressed && header_.version >= 3 && (entry & kZeroFlag) != 0;
    bool inPlace = false;
    if (!compressed && !zero && host != 0) {
      std::uint64_t count = 0;
      // Taken since the last Flush: no table on disk points at it yet, and its count is still 0,
      // so it can't be judged by CountOf.
      if (reserved_.count(host / cluster_) != 0) {
        inPlace = true;
      } else if ((entry & kCopied) != 0) {
        if (Outcome counted = CountOf(host, count); !counted.ok()) return counted;
        // The flag alone is not enough; the refcount must agree, or an overwrite could change a
        // snapshot's bytes.
        inPlace = count == 1;
      }
    }
    if (inPlace) {
      if (Outcome added = writer.Add(host + inner, part, true); !added.ok()) return added;
      done += piece;
      continue;
    }
    // A new cluster: the old one's bytes around the change, unless the change covers it all.
    std::span<const std::uint8_t> content = part;
    // A 4 KiB write at 0x12000 with 64 KiB clusters falls in guest cluster 1 at 0x2000: the whole
    // cluster is read through its old entry, those 4 KiB are replaced, and 64 KiB go to the new
    // place.
    if (piece != cluster_) {
      whole.resize(static_cast<std::size_t>(cluster_));
      if (Outcome read = ReadWhole(entry, whole); !read.ok()) return read;
      std::copy(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(inner));
      content = whole;
    }
    L2Table* table = nullptr;
    if (Outcome got = WritableTable(static_cast<std::uint32_t>(guest / l2Entries_), table); !got.ok()) return got;
    std::uint64_t index = 0;
    if (Outcome taken = refcounts_.Reserve(reserved_, index); !taken.ok()) return taken;
    // Only a full cluster still lies in the caller's memory. `whole` is reused by the next partial
    // piece, so the writer has to copy it.
    if (Outcome added = writer.Add(index * cluster_, content, piece == cluster_); !added.ok()) return added;
    if (compressed) {
      std::uint64_t from = 0;
      std::uint64_t length = 0;
      CompressedRange(entry, from, length);
      // The sectors from the one holding its first byte, as QEMU counts them.
      length += from % 512;
      // The length was extended first, since this step removes the remainder it needs.
      from -= from % 512;
      // Compressed data may cross a cluster border: 0x600 bytes from 0x5fe00 end at 0x603ff and
      // release clusters 5 and 6. A cluster shared by several compressed ones can be listed
      // repeatedly, and its count drops once for each.
      for (std::uint64_t c = from / cluster_; c <= (from + length - 1) / cluster_; ++c) released_.push_back(c);
      if (entry == inflatedEntry_) inflatedEntry_ = 0;
    } else if (host != 0) {
      released_.push_back(host / cluster_);  // shared with a snapshot, or a zero cluster's own
    }
    const std::uint32_t slot = static_cast<std::uint32_t>(guest % l2Entries_);
    table->entries[slot] = (index * cluster_) | kCopied;
    // A fresh table is written whole at Flush, so it needs no list of slots.
    if (!table->fresh) table->dirty.insert(slot);
    done += piece;
  }
  return writer.Done();
}

// Every new table whole, then (once they and the data are flushed and their
// clusters counted) the entries changed in tables already on disk and in L1.
Outcome Qcow2Medium::CommitTables() {
  for (auto& [offset, table] : l2_) {
    if (!table.fresh) continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cluster_));
    for (std::uint32_t i = 0; i < l2Entries_; ++i) Qcow2PutBe(std::span(bytes).subspan(i * 8, 8), table.entries[i]);
    if (Outcome written = HostWrite(offset, bytes); !written.ok()) return written;
  }
  // Covers the guest data sent by earlier WriteAt calls as well as the new tables.
  if (Outcome flushed = host_->Flush(); !flushed.ok()) return flushed;
  std::vector<std::uint64_t> counted(reserved_.begin(), reserved_.end());
  // reserved_ is also passed as the set to avoid, so that a refcount block made on the way isn't
  // placed on a cluster holding new data. Change flushes before it returns, so the counts are down
  // before any entry points at these clusters.
  if (Outcome changed = refcounts_.Change(counted, +1, reserved_); !changed.ok()) return changed;

  std::vector<std::uint8_t> bytes;
  const auto writeEntries = [&](std::uint64_t base, const std::vector<std::uint64_t>& entries,
                                const std::set<std::uint32_t>& dirty) {
    // One write from the first changed entry to the last; the entries between are as on disk.
    const std::uint32_t first = *dirty.begin();
    const std::uint32_t last = *dirty.rbegin();
    // Changed slots 3 and 7 give one write of 40 bytes at base + 24.
    bytes.resize((last - first + 1) * std::size_t{8});
    for (std::uint32_t i = first; i <= last; ++i) Qcow2PutBe(std::span(bytes).subspan((i - first) * 8, 8), entries[i]);
    return HostWrite(base + first * std::uint64_t{8}, bytes);
  };
  for (auto& [offset, table] : l2_) {
    if (table.fresh || table.dirty.empty()) continue;
    if (Outcome written = writeEntries(offset, table.entries, table.dirty); !written.ok()) return written;
  }
  if (!dirtyL1_.empty()) {
    if (Outcome written = writeEntries(header_.l1Offset, l1_, dirtyL1_); !written.ok()) return written;
  }
  if (Outcome flushed = host_->Flush(); !flushed.ok()) return flushed;
  // Now on disk and counted, these tables may be dropped from the cache and are judged by their
  // refcount.
  for (auto& [offset, table] : l2_) {
    table.fresh = false;
    table.dirty.clear();
  }
  dirtyL1_.clear();
  reserved_.clear();
  // Released clusters can be reused, after which an equal entry could stand for other bytes.
  inflatedEntry_ = 0;
  // Only now are the replaced clusters unreferenced; a cut before this leaves them counted: leaks.
  const std::vector<std::uint64_t> released = std::move(released_);
  released_.clear();
  return refcounts_.Change(released, -1, reserved_);
}

Outcome Qcow2Medium::Flush() {
  if (!writable_) return Outcome::Success();
  if (failed_) return Failed(Status::WriteFailed);
  // Each changed L2 entry comes with a cluster in reserved_, so if all three are empty there were
  // at most in-place writes, and flushing the host is enough.
  Outcome outcome = reserved_.empty() && released_.empty() && dirtyL1_.empty() ? host_->Flush() : CommitTables();
  if (!outcome.ok()) failed_ = true;
  ForgetCleanTables();
  return outcome;
}

}  // namespace kallowen
