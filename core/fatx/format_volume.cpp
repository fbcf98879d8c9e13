// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/fatx/check.h"
#include "core/fatx/dir_entry.h"
#include "core/fatx/format.h"
#include "core/fatx/table.h"
#include "core/fatx/volume.h"

namespace kallowen {
namespace {

// Zeros are written in pieces of this size: a 32-bit table can be hundreds of MiB.
constexpr std::size_t kZeroChunkBytes = 1u << 20;

std::uint32_t RandomVolumeId() {
  std::random_device device;
  return static_cast<std::uint32_t>(device());
}

Outcome WriteZeros(ByteMedium& medium, std::uint64_t offset, std::uint64_t bytes) {
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kZeroChunkBytes)));
  while (bytes > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, zeros.size()));
    if (Outcome outcome = medium.WriteAt(offset, std::span(zeros).first(piece)); !outcome.ok()) return outcome;
    offset += piece;
    bytes -= piece;
  }
  return Outcome::Success();
}

// Empties the volume the medium holds, if the check can walk one, so that no
// later step leaves its entries pointing into a table that calls their
// clusters free: the first cluster of every folder zeroed (its listing ends
// at once), the root's last, then the root's table entry made the end of a chain. A cut after
// either leaves an empty old volume with clusters nothing reaches.
Outcome EmptyOldVolume(ByteMedium& medium, const FatxCheckOptions& check) {
  const FatxCheckResult old = CheckFatx(medium, check);
  if (!old.outcome.ok()) return old.outcome;
  const std::uint32_t root = old.header.rootCluster;
  if (!old.walked || root == 0 || root > old.lastCluster) return Outcome::Success();
  const FatxGeometry geometry = FatxGeometryOf(old.mediumBytes, old.tableBytes, old.clusterBytes);
  // The folders' first clusters zeroed deepest first, each depth flushed before
  // the next up: a folder cut off by a cut holds no listing, which the check
  // would take for a folder lost by damage.
  std::vector<std::vector<std::uint32_t>> byDepth;
  FatxVolume volume;
  if (volume.Open(medium, FatxVolume::Mode::Read, check).ok()) {
    // A walk that a damaged tree stops leaves the folders found so far: those are zeroed.
    static_cast<void>(volume.Walk("/", [&](const std::string& path, const FatxEntry& entry) {
      const auto cluster = entry.firstCluster;
      if (!entry.IsFolder() || cluster == 0 || cluster > old.lastCluster) return true;
      const auto depth = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
      if (byDepth.size() < depth) byDepth.resize(depth);
      byDepth[depth - 1].push_back(cluster);
      return true;
    }));
  }
  byDepth.insert(byDepth.begin(), std::vector<std::uint32_t>{root});
  for (auto level = byDepth.rbegin(); level != byDepth.rend(); ++level) {
    for (const std::uint32_t cluster : *level) {
      if (Outcome outcome = WriteZeros(medium, geometry.ClusterOffset(cluster), geometry.clusterBytes);
          !outcome.ok()) {
        return outcome;
      }
    }
    if (level->empty()) continue;
    if (Outcome outcome = medium.Flush(); !outcome.ok()) return outcome;
  }
  std::array<std::uint8_t, 4> end{};
  PutFatxTableEntry(end, 0, geometry.entryBytes, FatxEntryValuesFor(geometry.entryBytes).endOfChain);
  const std::span<const std::uint8_t> entry(end.data(), static_cast<std::size_t>(geometry.entryBytes));
  if (Outcome outcome = medium.WriteAt(geometry.TableOffset() + root * geometry.entryBytes, entry); !outcome.ok()) {
    return outcome;
  }
  return medium.Flush();
}

}  // namespace

// The order keeps every state a cut can leave either the old volume or one
// the check finds at most lost clusters on: the old volume emptied, the new
// root cluster zeroed, the new table's first sector (media entry, root),
// the rest of the table, the header last; each step flushed before the next.
Outcome FormatFatx(ByteMedium& medium, const FatxFormatOptions& options) {
  const std::uint64_t mediumBytes = medium.SizeBytes();
  if (mediumBytes < kFatxMinFormatBytes || mediumBytes > kFatxMaxFormatBytes ||
      !IsPartitionClusterSize(options.clusterBytes)) {
    return Outcome::Failure(Status::BadMediumSize, "");
  }
  const FatxGeometry geometry = FatxGeometryFor(mediumBytes, options.clusterBytes);
  if (Outcome outcome = EmptyOldVolume(medium, options.oldVolume); !outcome.ok()) return outcome;

  if (Outcome outcome = WriteZeros(medium, geometry.ClusterOffset(1), geometry.clusterBytes); !outcome.ok()) {
    return outcome;
  }
  if (Outcome outcome = medium.Flush(); !outcome.ok()) return outcome;
  // The media entry, then the root directory: one cluster, the end of its chain.
  const FatxEntryValues values = FatxEntryValuesFor(geometry.entryBytes);
  std::vector<std::uint8_t> firstSector(kFatxSectorBytes, 0);
  PutFatxTableEntry(firstSector, 0, geometry.entryBytes, values.media);
  PutFatxTableEntry(firstSector, 1, geometry.entryBytes, values.endOfChain);
  if (Outcome outcome = medium.WriteAt(geometry.TableOffset(), firstSector); !outcome.ok()) return outcome;
  if (Outcome outcome = medium.Flush(); !outcome.ok()) return outcome;
  if (Outcome outcome = WriteZeros(medium, geometry.TableOffset() + kFatxSectorBytes, geometry.tableBytes - kFatxSectorBytes);
      !outcome.ok()) {
    return outcome;
  }
  if (Outcome outcome = medium.Flush(); !outcome.ok()) return outcome;

  const FatxHeader header{.volumeId = options.volumeId ? *options.volumeId : RandomVolumeId(),
                          .sectorsPerCluster = options.clusterBytes == kStickClusterBytes
                                                   ? SectorsPerClusterOf(options.convention)
                                                   : static_cast<std::uint32_t>(options.clusterBytes / kFatxDiskSectorBytes),
                          .rootCluster = 1};
  if (Outcome outcome = medium.WriteAt(0, EncodeFatxHeader(header)); !outcome.ok()) return outcome;
  return medium.Flush();
}

}  // namespace kallowen
