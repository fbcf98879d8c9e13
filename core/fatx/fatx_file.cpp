// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/fatx_file.h"

#include <algorithm>

#include "core/fatx/path.h"
#include "core/fatx/volume.h"

namespace kallowen {

Outcome FatxFile::Open(FatxVolume& volume, std::string_view path) {
  Close();
  FatxVolume::Found found;
  const std::string at = NormalizedFatxPath(path);
  if (Outcome outcome = volume.Locate(at, found); !outcome.ok()) return outcome;
  if (found.entry.IsFolder()) return Outcome::Failure(Status::IsAFolder, at);
  std::vector<std::uint32_t> chain;
  if (found.entry.sizeBytes > 0) {
    if (Outcome outcome = volume.table_.Follow(found.entry.firstCluster, volume.ClustersFor(found.entry.sizeBytes), at,
                                               chain);
        !outcome.ok()) {
      return outcome;
    }
  }
  volume_ = &volume;
  path_ = at;
  entry_ = found.entry;
  chain_ = std::move(chain);
  return Outcome::Success();
}

void FatxFile::Close() {
  volume_ = nullptr;
  path_.clear();
  entry_ = {};
  chain_.clear();
}

Outcome FatxFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::uint64_t& got) {
  got = 0;
  if (volume_ == nullptr) return Outcome::Failure(Status::NotFound, path_);
  const std::uint64_t size = entry_.sizeBytes;
  if (offset >= size || into.empty()) return Outcome::Success();
  const std::uint64_t wanted = std::min<std::uint64_t>(into.size(), size - offset);
  const std::uint64_t clusterBytes = volume_->Geometry().clusterBytes;
  std::uint64_t done = 0;
  while (done < wanted) {
    const auto index = static_cast<std::size_t>((offset + done) / clusterBytes);
    // Consecutive clusters are read in one go.
    std::size_t count = 1;
    while (index + count < chain_.size() && chain_[index + count] == chain_[index] + count) ++count;
    const std::uint64_t within = (offset + done) % clusterBytes;
    const std::uint64_t bytes = std::min<std::uint64_t>(count * clusterBytes - within, wanted - done);
    const auto piece = into.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(bytes));
    if (Outcome outcome = volume_->medium_->ReadAt(volume_->Geometry().ClusterOffset(chain_[index]) + within, piece);
        !outcome.ok()) {
      return outcome;
    }
    done += bytes;
  }
  got = done;
  return Outcome::Success();
}

}  // namespace kallowen
