/*
 * Keeps a medium, a source and a sink in memory for tests, with failures and power cuts made to
 * order. The medium numbers its writes with one running counter, and both arming methods set their
 * limits against it. For crash tests a caller starts recording, runs the change, asks for the cuts
 * and builds the bytes of each. Recorded writes are grouped by the flushes completed before them,
 * so a cut's indexes count within one group.
 */
#include "tests/support/byte_medium.h"

#include <algorithm>
#include <random>

#include "core/fatx/volume.h"

namespace kallowen::testing {

Outcome MemoryByteMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  // The length is tested against the room left after `offset`, since adding the two could wrap
  // round. Refused reads are not logged.
  if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
    return Outcome::Failure(Status::ReadFailed, "memory", 22);
  }
  reads_.emplace_back(offset, into.size());
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return Outcome::Success();
}

std::uint64_t MemoryByteMedium::ReadsOver(std::uint64_t offset) const {
  return static_cast<std::uint64_t>(std::count_if(reads_.begin(), reads_.end(), [&](const auto& read) {
    return read.first <= offset && offset - read.first < read.second;
  }));
}

Outcome MemoryByteMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // Counted before any check, so a refused write still takes a number, though it changes no bytes
  // and is not recorded.
  ++writes_;
  if (writes_ >= failFrom_) return Outcome::Failure(Status::WriteFailed, "memory", 5);
  if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
    return Outcome::Failure(Status::WriteFailed, "memory", 28);
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  if (recording_) recorded_.push_back({offset, {bytes.begin(), bytes.end()}, recordFlushes_});
  // `persisted_` is empty until CutAfterWrite() fills it, so without the kNever test this would
  // copy into nothing.
  if (cut_ != kNever && writes_ <= cut_) {
    std::copy(bytes.begin(), bytes.end(), persisted_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return Outcome::Success();
}

Outcome MemoryByteMedium::Flush() {
  ++flushes_;
  // Flushes succeed until the first failing write has been tried. A failed one counts in
  // `flushes_` but starts no new group of recorded writes.
  if (writes_ >= failFrom_) return Outcome::Failure(Status::FlushFailed, "memory", 5);
  if (recording_) ++recordFlushes_;
  return Outcome::Success();
}

void MemoryByteMedium::Record() {
  recording_ = true;
  recordStart_ = bytes_;
  recordFlushes_ = 0;
  recorded_.clear();
}

std::vector<CrashCut> MemoryByteMedium::CrashCuts(std::size_t exhaustiveUpTo, std::size_t samples) const {
  std::vector<CrashCut> cuts;
  std::mt19937_64 random(20251214);
  // Two completed flushes make three groups of writes, hence the <=. A group without writes still
  // gives one cut, the state at that flush.
  for (std::uint64_t flushes = 0; flushes <= recordFlushes_; ++flushes) {
    std::vector<std::size_t> writes;  // the recorded writes after this flush, up to the next
    for (std::size_t i = 0; i < recorded_.size(); ++i) {
      if (recorded_[i].flushesBefore == flushes) writes.push_back(i);
    }
    const std::size_t n = writes.size();
    if (n <= exhaustiveUpTo) {
      // Bit i of the mask decides write i, so three writes give eight cuts. `exhaustiveUpTo` must
      // stay below 64 for the shift to be defined.
      for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << n); ++mask) {
        CrashCut cut{flushes, std::vector<bool>(n)};
        for (std::size_t i = 0; i < n; ++i) cut.kept[i] = (mask >> i) & 1;
        cuts.push_back(std::move(cut));
      }
    } else {
      cuts.push_back({flushes, std::vector<bool>(n, false)});
      cuts.push_back({flushes, std::vector<bool>(n, true)});
      for (std::size_t s = 0; s < samples; ++s) {
        CrashCut cut{flushes, std::vector<bool>(n)};
        for (std::size_t i = 0; i < n; ++i) cut.kept[i] = (random() & 1) != 0;
        cuts.push_back(std::move(cut));
      }
    }
    for (std::size_t w = 0; w < n; ++w) {
      const std::size_t sectors = (recorded_[writes[w]].bytes.size() + kSectorBytes - 1) / kSectorBytes;
      if (sectors < 2) continue;
      // Eight sectors give the prefixes 1, 4 and 7; two sectors give 1 three times, which unique()
      // reduces to one.
      std::vector<std::size_t> prefixes{1, sectors / 2, sectors - 1};
      std::sort(prefixes.begin(), prefixes.end());
      prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
      for (const std::size_t prefix : prefixes) {
        CrashCut inOrder{flushes, std::vector<bool>(n, false), w, prefix};
        for (std::size_t i = 0; i < w; ++i) inOrder.kept[i] = true;
        cuts.push_back(inOrder);
        // `kept` is true for the torn write too, but BytesAfter() tests for the torn one first and
        // ignores its mark.
        CrashCut allOthers{flushes, std::vector<bool>(n, true), w, prefix};
        cuts.push_back(std::move(allOthers));
      }
    }
  }
  return cuts;
}

std::vector<std::uint8_t> MemoryByteMedium::BytesAfter(const CrashCut& cut) const {
  std::vector<std::uint8_t> bytes = recordStart_;
  const auto apply = [&](const RecordedWrite& write, std::size_t count) {
    std::copy_n(write.bytes.begin(), count, bytes.begin() + static_cast<std::ptrdiff_t>(write.offset));
  };
  std::size_t index = 0;  // among the writes after the cut's flush
  for (const RecordedWrite& write : recorded_) {
    if (write.flushesBefore < cut.flushes) {
      apply(write, write.bytes.size());
    } else if (write.flushesBefore == cut.flushes) {
      if (index == cut.torn) {
        apply(write, std::min(write.bytes.size(), cut.tornSectors * kSectorBytes));
      } else if (index < cut.kept.size() && cut.kept[index]) {
        apply(write, write.bytes.size());
      }
      ++index;
    }
  }
  return bytes;
}

void MemoryByteMedium::FailFromWrite(std::uint64_t n) { failFrom_ = writes_ + n; }

void MemoryByteMedium::CutAfterWrite(std::uint64_t n) {
  // The copy keeps what was written before arming and gives later writes a target of full size.
  // With n = 0 it takes no more.
  persisted_ = bytes_;
  cut_ = writes_ + n;
}

Outcome MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  ++reads_;
  // The limit is the bytes held, not the claimed size, so a source that claims more fails once it
  // is read past its real end.
  if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
    return Outcome::Failure(Status::ReadFailed, "source", 5);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return Outcome::Success();
}

Outcome MemorySink::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> piece) {
  if (bytes.size() < offset + piece.size()) bytes.resize(static_cast<std::size_t>(offset + piece.size()), unwritten_);
  std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  ++writes;
  return Outcome::Success();
}

namespace {

// Refers to the caller's vector instead of copying it, so the vector must outlive the source.
// Readers have to keep within SizeBytes().
class ConstSource final : public ByteSource {
 public:
  explicit ConstSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t SizeBytes() const override { return bytes_.size(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return Outcome::Success();
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

}  // namespace

FatxCheckResult CheckBytes(const std::vector<std::uint8_t>& bytes) {
  ConstSource source(bytes);
  return CheckFatx(source);
}

}  // namespace kallowen::testing
