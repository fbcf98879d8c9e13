// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/qcow2/qcow2_header.h"

#include <algorithm>

namespace kallowen {
namespace {

constexpr std::uint64_t kKnownIncompatible =
    kQcow2Dirty | kQcow2Corrupt | kQcow2ExternalData | kQcow2CompressionBit | kQcow2ExtendedL2;
// Only the upper limit is kept here; the low bits fall to the alignment test, since a cluster has
// at least 512 bytes.
constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 56) - 1;  // bits 9–55 of a table entry

}  // namespace

bool StartsAsQcow2(std::span<const std::uint8_t> first) {
  return first.size() >= 4 && std::equal(first.begin(), first.begin() + 4, kQcow2Magic);
}

// Decodes the fields first, then judges them, so `h` may be filled even when the outcome is a
// refusal: use it only after Ok. Too short a start or a wrong magic leaves `h` as it was.
Outcome ParseQcow2Header(std::span<const std::uint8_t> first, std::uint64_t hostBytes, const std::string& path,
                         Qcow2Header& h) {
  const auto refuse = [&](Status status) { return Outcome::Failure(status, path); };
  if (first.size() < 72 || !StartsAsQcow2(first)) return refuse(Status::Qcow2Damaged);
  // subspan does not check its range, so the length tests (72 bytes, then 104 for version 3) must
  // stay ahead of the reads that rely on them.
  const auto at = [&](std::size_t offset, std::size_t bytes) { return Qcow2Be(first.subspan(offset, bytes)); };
  // The defaults matter for version 2, which has none of the later fields: no feature bits,
  // refcountOrder 4 and compressionType 0 then pass the checks below.
  h = Qcow2Header{};
  h.version = static_cast<std::uint32_t>(at(4, 4));
  if (h.version != 2 && h.version != 3) return refuse(Status::Qcow2UnknownFeatures);
  h.backingOffset = at(8, 8);
  h.clusterBits = static_cast<std::uint32_t>(at(20, 4));
  h.virtualSize = at(24, 8);
  h.cryptMethod = static_cast<std::uint32_t>(at(32, 4));
  h.l1Entries = static_cast<std::uint32_t>(at(36, 4));
  h.l1Offset = at(40, 8);
  h.refcountTableOffset = at(48, 8);
  h.refcountTableClusters = static_cast<std::uint32_t>(at(56, 4));
  h.snapshots = static_cast<std::uint32_t>(at(60, 4));
  if (h.version == 3) {
    if (first.size() < 104) return refuse(Status::Qcow2Damaged);
    h.incompatible = at(72, 8);
    h.compatible = at(80, 8);
    h.autoclear = at(88, 8);
    h.refcountOrder = static_cast<std::uint32_t>(at(96, 4));
    h.headerLength = static_cast<std::uint32_t>(at(100, 4));
    if (h.headerLength < 104) return refuse(Status::Qcow2Damaged);
    // The byte at 104 counts only if the header claims to reach it; otherwise the type stays 0.
    if (h.headerLength > 104 && first.size() > 104) h.compressionType = first[104];
  }

  // What the image needs that this program does not do, most telling first.
  if (h.backingOffset != 0) return refuse(Status::Qcow2BackingFile);
  if (h.cryptMethod != 0) return refuse(Status::Qcow2Encrypted);
  if ((h.incompatible & ~kKnownIncompatible) != 0) return refuse(Status::Qcow2UnknownFeatures);
  if ((h.incompatible & kQcow2ExternalData) != 0) return refuse(Status::Qcow2ExternalData);
  if ((h.incompatible & kQcow2ExtendedL2) != 0) return refuse(Status::Qcow2ExtendedL2);
  if ((h.incompatible & kQcow2CompressionBit) != 0 || h.compressionType != 0) return refuse(Status::Qcow2Compression);
  if ((h.incompatible & kQcow2Corrupt) != 0) return refuse(Status::Qcow2Corrupt);
  if ((h.incompatible & kQcow2Dirty) != 0) return refuse(Status::Qcow2Dirty);

  // Bounds QEMU itself keeps (clusters of 512 bytes to 2 MiB, widths of 1 to 64 bits).
  if (h.clusterBits < 9 || h.clusterBits > 21 || h.refcountOrder > 6) return refuse(Status::Qcow2Damaged);
  if (h.version == 2 && h.refcountOrder != 4) return refuse(Status::Qcow2Damaged);
  // The shift relies on the clusterBits range just checked; 16 gives 65536 bytes.
  const std::uint64_t cluster = h.ClusterBytes();
  const auto aligned = [&](std::uint64_t offset) { return offset != 0 && offset % cluster == 0 && offset <= kMaxOffset; };
  if (!aligned(h.l1Offset) || !aligned(h.refcountTableOffset) || h.refcountTableClusters == 0) {
    return refuse(Status::Qcow2Damaged);
  }
  // The L1 table must map the whole virtual disk, and lie within the file.
  const std::uint64_t l2Span = cluster * (cluster / 8);
  // With 64 KiB clusters an L2 table has 8192 entries and spans 512 MiB, so a 10 GiB disk needs at
  // least 20 L1 entries. The 2^62 limit is tested first and keeps the rounding up from
  // overflowing.
  if (h.virtualSize > (std::uint64_t{1} << 62) || h.l1Entries < (h.virtualSize + l2Span - 1) / l2Span ||
      h.l1Entries > (std::uint64_t{32} << 20) / 8) {
    return refuse(Status::Qcow2Damaged);
  }
  // These sums cannot wrap: offsets are below 2^56 and a 32-bit count of 2 MiB clusters stays
  // below 2^53. With 64 KiB clusters the refcount table may take up to 129 clusters.
  if (h.l1Offset + std::uint64_t{h.l1Entries} * 8 > hostBytes ||
      h.refcountTableOffset + std::uint64_t{h.refcountTableClusters} * cluster > hostBytes ||
      h.refcountTableClusters > (std::uint64_t{8} << 20) / cluster + 1) {
    return refuse(Status::Qcow2Damaged);
  }
  // Snapshots and the compatible and autoclear bits are passed on in `h` without being judged.
  return Outcome::Success();
}

}  // namespace kallowen
