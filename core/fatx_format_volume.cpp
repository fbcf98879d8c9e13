#include <algorithm>
#include <random>
#include <vector>

#include "core/fatx_dir_entry.h"
#include "core/fatx_format.h"
#include "core/fatx_volume.h"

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

}  // namespace

Outcome FormatFatx(ByteMedium& medium, const FatxFormatOptions& options) {
  const std::uint64_t mediumBytes = medium.SizeBytes();
  if (mediumBytes < kFatxMinFormatBytes || mediumBytes > kFatxMaxFormatBytes) {
    return Outcome::Failure(Status::BadMediumSize, "");
  }
  const FatxGeometry geometry = FatxGeometryFor(mediumBytes);

  // The root cluster and the table first, the header last: a cut leaves no
  // header that points at an old table.
  if (Outcome outcome = WriteZeros(medium, geometry.ClusterOffset(1), geometry.clusterBytes); !outcome.ok()) {
    return outcome;
  }
  std::vector<std::uint8_t> firstSector(4096, 0);
  if (geometry.entryBytes == 2) {
    WriteLe16(&firstSector[0], 0xFFF8);  // the media entry
    WriteLe16(&firstSector[2], 0xFFFF);  // the root directory: one cluster, end of chain
  } else {
    WriteLe32(&firstSector[0], 0xFFFFFFF8);
    WriteLe32(&firstSector[4], 0xFFFFFFFF);
  }
  if (Outcome outcome = WriteZeros(medium, geometry.TableOffset() + 4096, geometry.tableBytes - 4096); !outcome.ok()) {
    return outcome;
  }
  if (Outcome outcome = medium.WriteAt(geometry.TableOffset(), firstSector); !outcome.ok()) return outcome;
  if (Outcome outcome = medium.Flush(); !outcome.ok()) return outcome;

  std::vector<std::uint8_t> header(kFatxHeaderBytes, 0xFF);
  std::copy(kFatxSignature.begin(), kFatxSignature.end(), header.begin());
  WriteLe32(&header[4], options.volumeId ? *options.volumeId : RandomVolumeId());
  WriteLe32(&header[8], SectorsPerClusterOf(options.convention));
  WriteLe32(&header[12], 1);  // the root directory's first cluster
  WriteLe16(&header[16], 0);  // unknown; 0 on a fresh memory unit
  if (Outcome outcome = medium.WriteAt(0, header); !outcome.ok()) return outcome;
  return medium.Flush();
}

}  // namespace kallowen
