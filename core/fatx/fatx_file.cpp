// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/fatx_file.h"

#include <algorithm>

#include "core/fatx/path.h"
#include "core/fatx/ordered_write.h"
#include "core/fatx/volume.h"

namespace kallowen {

// Reads a file through a cluster chain held since its opening, and builds new content in clusters
// that no entry names until it is committed. Streamed bytes gather in a tail until a whole cluster
// is full; WriteClusters then takes clusters from the volume's table and writes them. Commit pads
// and writes the last tail, flushes the data and hands chain, entry and old chain to one ordered
// write, while Abandon gives the clusters back. Both classes work on the volume's own table and
// medium, so the volume must outlive them.
Outcome FatxFile::Open(FatxVolume& volume, std::string_view path) {
  Close();
  FatxVolume::Found found;
  const std::string at = NormalizedFatxPath(path);
  if (Outcome outcome = volume.Locate(at, found); !outcome.ok()) return outcome;
  if (found.entry.IsFolder()) return Outcome::Failure(Status::IsAFolder, at);
  std::vector<std::uint32_t> chain;
  // An empty file has no chain to follow, so its first cluster is not looked at.
  if (found.entry.sizeBytes > 0) {
    if (Outcome outcome = volume.table_.Follow(found.entry.firstCluster, volume.ClustersFor(found.entry.sizeBytes), at,
                                               chain);
        !outcome.ok()) {
      return outcome;
    }
  }
  // Set only once everything has succeeded; with the Close above, a failed Open leaves the handle
  // closed.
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
  // `offset` is below `size` here, so the subtraction cannot wrap.
  const std::uint64_t wanted = std::min<std::uint64_t>(into.size(), size - offset);
  const std::uint64_t clusterBytes = volume_->Geometry().clusterBytes;
  std::uint64_t done = 0;
  while (done < wanted) {
    const auto index = static_cast<std::size_t>((offset + done) / clusterBytes);
    // Consecutive clusters are read in one go.
    std::size_t count = 1;
    while (index + count < chain_.size() && chain_[index + count] == chain_[index] + count) ++count;
    const std::uint64_t within = (offset + done) % clusterBytes;
    // With clusters of 16384 bytes, offset 20000 lies 3616 bytes into index 1; if two clusters
    // follow on from there, up to 32768 - 3616 = 29152 bytes are read at once.
    const std::uint64_t bytes = std::min<std::uint64_t>(count * clusterBytes - within, wanted - done);
    const auto piece = into.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(bytes));
    if (Outcome outcome = volume_->medium_->ReadAt(volume_->Geometry().ClusterOffset(chain_[index]) + within, piece);
        !outcome.ok()) {
      // `got` is still 0 here, even if earlier pieces have already filled part of `into`.
      return outcome;
    }
    done += bytes;
  }
  got = done;
  return Outcome::Success();
}

Outcome FatxStreamedFile::WriteClusters(std::span<const std::uint8_t> bytes) {
  FatxVolume& volume = *volume_;
  const std::size_t clusterBytes = volume.ClusterSize();
  // `bytes` must be a whole number of clusters: the division would leave a remainder unwritten.
  const auto count = static_cast<std::uint32_t>(bytes.size() / clusterBytes);
  std::vector<std::uint32_t> taken;
  if (!volume.table_.Take(count, taken)) return Outcome::Failure(Status::VolumeFull, "/");
  // Set at once, each as a chain's end: nothing else takes them, and a cut leaves them as clusters nothing reaches.
  for (const std::uint32_t cluster : taken) volume.table_.Set(cluster, volume.table_.Values().endOfChain);
  // Recorded before the writes, so that Abandon frees these clusters even if a write fails.
  chain_.insert(chain_.end(), taken.begin(), taken.end());
  for (std::size_t next = 0; next < taken.size();) {
    std::size_t run = 1;
    while (next + run < taken.size() && taken[next + run] == taken[next] + run) ++run;
    if (Outcome outcome = volume.medium_->WriteAt(volume.geometry_.ClusterOffset(taken[next]),
                                                  bytes.subspan(next * clusterBytes, run * clusterBytes));
        !outcome.ok()) {
      return outcome;
    }
    next += run;
  }
  return Outcome::Success();
}

Outcome FatxStreamedFile::Append(std::span<const std::uint8_t> bytes) {
  // Checked before anything is taken. The limit also lets Commit store the size in 32 bits without
  // loss.
  if (sizeBytes_ + bytes.size() > kFatxMaxFileBytes) return Outcome::Failure(Status::FileTooLarge, "/");
  const std::size_t clusterBytes = volume_->ClusterSize();
  std::size_t used = 0;
  if (!tail_.empty()) {
    used = std::min(bytes.size(), clusterBytes - tail_.size());
    tail_.insert(tail_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    // Still short of a cluster, so `used` was all of `bytes` and nothing needs the medium yet.
    if (tail_.size() < clusterBytes) {
      sizeBytes_ += used;
      return Outcome::Success();
    }
    if (Outcome outcome = WriteClusters(tail_); !outcome.ok()) {
      tail_.resize(tail_.size() - used);
      return outcome;
    }
    tail_.clear();
  }
  // With clusters of 16384, a tail of 10000 and 40000 new bytes, 6384 fill the tail, 32768 go
  // straight to two clusters and 848 become the new tail.
  const std::size_t whole = (bytes.size() - used) / clusterBytes * clusterBytes;
  if (whole > 0) {
    if (Outcome outcome = WriteClusters(bytes.subspan(used, whole)); !outcome.ok()) {
      sizeBytes_ += used;
      return outcome;
    }
  }
  tail_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used + whole), bytes.end());
  sizeBytes_ += bytes.size();
  return Outcome::Success();
}

Outcome FatxStreamedFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::uint64_t& got) const {
  got = 0;
  if (offset >= sizeBytes_ || into.empty()) return Outcome::Success();
  const std::uint64_t wanted = std::min<std::uint64_t>(into.size(), sizeBytes_ - offset);
  const std::uint64_t clusterBytes = volume_->ClusterSize();
  // Everything below this offset is on the medium, everything from it on is in `tail_`: after two
  // clusters of 16384, offset 33000 is byte 232 of the tail.
  const std::uint64_t written = std::uint64_t{chain_.size()} * clusterBytes;
  std::uint64_t done = 0;
  while (done < wanted) {
    const std::uint64_t at = offset + done;
    if (at >= written) {
      const auto from = static_cast<std::size_t>(at - written);
      const auto count = static_cast<std::size_t>(wanted - done);
      std::copy_n(tail_.begin() + static_cast<std::ptrdiff_t>(from), count, into.begin() + static_cast<std::ptrdiff_t>(done));
      done += count;
      break;
    }
    const auto index = static_cast<std::size_t>(at / clusterBytes);
    std::size_t run = 1;
    while (index + run < chain_.size() && chain_[index + run] == chain_[index] + run) ++run;
    const std::uint64_t within = at % clusterBytes;
    const std::uint64_t bytes = std::min<std::uint64_t>(run * clusterBytes - within, wanted - done);
    const auto piece = into.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(bytes));
    if (Outcome outcome = volume_->medium_->ReadAt(volume_->geometry_.ClusterOffset(chain_[index]) + within, piece);
        !outcome.ok()) {
      return outcome;
    }
    done += bytes;
  }
  got = done;
  return Outcome::Success();
}

void FatxStreamedFile::Keep() {
  for (const std::uint32_t cluster : chain_) {
    // Only entries that read as free are set again; a link or end mark already in the table stays.
    if (volume_->table_.At(cluster) == volume_->table_.Values().free) {
      volume_->table_.Set(cluster, volume_->table_.Values().endOfChain);
    }
  }
}

void FatxStreamedFile::Abandon() {
  for (const std::uint32_t cluster : chain_) volume_->table_.Set(cluster, volume_->table_.Values().free);
  if (!chain_.empty()) {
    // Another change may have written them out as taken: free on the medium too, or the
    // check would find them unreached. Only clusters no entry reaches change, so a failure
    // here leaves what a cut does, and the next change writes them again.
    if (volume_->table_.WriteBack(*volume_->medium_).ok()) (void)volume_->medium_->Flush();
  }
  chain_.clear();
  tail_.clear();
  sizeBytes_ = 0;
}

Outcome FatxStreamedFile::Commit(std::string_view path, const FatxFileInfo& info, bool replace) {
  FatxVolume& volume = *volume_;
  // An earlier failed change may have had the table read again, so the clusters are marked before
  // this one looks for free ones.
  Keep();
  FatxVolume::Found found;
  if (Outcome outcome = volume.LocateNew(path, found, replace); !outcome.ok()) return outcome;
  const std::string full = NormalizedFatxPath(path);
  const bool replacing = found.slot != FatxVolume::kNoSlot;
  std::vector<std::uint32_t> oldChain;
  if (replacing) {
    // The old chain is followed before this commit writes anything, so a failure here leaves the
    // old file as it was.
    if (Outcome outcome = volume.ChainOf(found.entry, full, oldChain); !outcome.ok()) return outcome;
  }
  std::size_t slot = replacing ? found.slot : volume.FreeSlot(found.parent);
  const bool grow = slot == FatxVolume::kNoSlot;
  if (grow && !volume.CanGrow(found.parent)) return Outcome::Failure(Status::FolderFull, found.parent.path);
  // The whole clusters are already taken, so at most two more are needed: one for the tail and one
  // for the folder's growth.
  if ((tail_.empty() ? 0u : 1u) + (grow ? 1u : 0u) > volume.table_.FreeClusters()) {
    return Outcome::Failure(Status::VolumeFull, full);
  }
  // The last, partial cluster, then every data cluster flushed before the table names them.
  if (!tail_.empty()) {
    // A padded copy, so `tail_` keeps its real length if the write fails. The zeros are not
    // counted in the entry's size.
    std::vector<std::uint8_t> last(tail_);
    last.resize(volume.ClusterSize(), 0);
    if (Outcome outcome = WriteClusters(last); !outcome.ok()) return outcome;
    tail_.clear();
  }
  if (!chain_.empty()) {
    if (Outcome outcome = volume.medium_->Flush(); !outcome.ok()) return outcome;
  }
  FatxOrderedWrite write = volume.NewWrite();
  if (!chain_.empty()) write.NewChain(chain_);
  if (grow) {
    if (Outcome outcome = volume.Grow(found.parent, write); !outcome.ok()) {
      Keep();
      return volume.Failed(outcome);
    }
    // Searched again because the folder had no free slot before it grew.
    slot = volume.FreeSlot(found.parent);
  }
  // This overwrites the old entry's first cluster and size, which ChainOf needed above.
  FatxEntry& entry = found.entry;
  // The folder bit is masked out, so the caller's attributes cannot turn the file into a folder.
  entry.attributes = static_cast<std::uint8_t>(info.attributes & ~kFatxFolder);
  entry.firstCluster = chain_.empty() ? 0 : chain_.front();
  entry.sizeBytes = static_cast<std::uint32_t>(sizeBytes_);
  entry.times = info.times;
  volume.PlaceEntry(found.parent, slot, entry, write);
  write.Free(oldChain);
  if (Outcome outcome = write.Commit(); !outcome.ok()) {
    const Outcome failed = volume.Failed(outcome);
    // Has to follow Failed: a failed change has the table read again from the medium, which
    // forgets marks set before it.
    Keep();
    return failed;
  }
  // The volume's now: nothing to give back.
  chain_.clear();
  // With the chain and tail empty too, the destructor's Abandon finds nothing to free; otherwise
  // it would free the clusters of the file just committed.
  sizeBytes_ = 0;
  return Outcome::Success();
}

}  // namespace kallowen
