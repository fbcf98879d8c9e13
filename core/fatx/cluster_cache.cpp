// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/cluster_cache.h"

#include <algorithm>

#include "core/fatx/format.h"

namespace kallowen {

// Answers repeated reads of the same range from memory and passes the rest to the wrapped medium.
// ReadAt and ReadKept share one path, Read, and differ only in whether a miss is stored; WriteAt
// drops overlapping ranges before it passes the write on. Attach has to come before reads and
// writes, which use the medium pointer unchecked.
void FatxClusterCache::Attach(ByteMedium& medium) {
  medium_ = &medium;
  recording_ = false;
  Drop();
  longestKept_ = 0;
}

Outcome FatxClusterCache::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  return Read(offset, into, recording_);
}

Outcome FatxClusterCache::ReadKept(std::uint64_t offset, std::span<std::uint8_t> into) {
  return Read(offset, into, true);
}

Outcome FatxClusterCache::Read(std::uint64_t offset, std::span<std::uint8_t> into, bool keep) {
  // A range kept under another length is no hit: it is read again.
  if (const auto found = kept_.find(offset); found != kept_.end() && found->second.size() == into.size()) {
    std::copy(found->second.begin(), found->second.end(), into.begin());
    return Outcome::Success();
  }
  if (Outcome read = medium_->ReadAt(offset, into); !read.ok()) return read;
  // The header and the table start below the first cluster of any reading.
  if (keep && offset > kFatxHeaderBytes && !into.empty() && keptBytes_ + into.size() <= kMaxKeptBytes) {
    std::vector<std::uint8_t>& bytes = kept_[offset];
    // The offset may already be kept at another length: 16384 bytes replaced by 32768 add only
    // 16384.
    keptBytes_ = keptBytes_ - bytes.size() + into.size();
    bytes.assign(into.begin(), into.end());
    longestKept_ = std::max<std::uint64_t>(longestKept_, into.size());
  }
  return Outcome::Success();
}

Outcome FatxClusterCache::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // Every kept range that overlaps [offset, offset + size) goes, before the write.
  const std::uint64_t end = offset + bytes.size();
  // No kept range starting earlier can reach `offset`: with a longest of 16384, a write at 20480
  // scans from 4096.
  auto at = kept_.lower_bound(offset > longestKept_ ? offset - longestKept_ : 0);
  while (at != kept_.end() && at->first < end) {
    if (at->first + at->second.size() > offset) {
      keptBytes_ -= at->second.size();
      at = kept_.erase(at);
    } else {
      ++at;
    }
  }
  return medium_->WriteAt(offset, bytes);
}

}  // namespace kallowen
