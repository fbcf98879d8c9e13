#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/capacity.h"
#include "core/fatx/check_finding.h"
#include "core/fatx/format.h"
#include "core/fatx/geometry.h"
#include "core/fatx/table.h"
#include "core/outcome.h"

namespace kallowen {

struct FatxCheckResult {
  Outcome outcome;         // why the medium could not be read, if it could not; nothing else is then set
  bool signature = false;  // the first four bytes are "FATX"; nothing below is set without it
  FatxHeader header;
  FatxClusterReading clusterReading;  // the header's sectors per cluster read under both conventions
  std::uint64_t mediumBytes = 0;
  // 16384 under either convention (32768 or 65536 where a disk partition's
  // header says so); 0 when the header gives no cluster size to trust.
  std::uint64_t clusterBytes = 0;

  // The reading of the volume the check walked: where its allocation table
  // ends and so its root directory begins (see CheckFatx for how it is chosen).
  // Unset when the header or the medium's length leaves nothing to walk.
  bool walked = false;
  std::uint64_t tableBytes = 0;   // its allocation table
  std::uint64_t entryBytes = 0;   // 2 or 4: the table's entry width
  std::uint64_t rootOffset = 0;   // where its root directory starts
  std::uint32_t lastCluster = 0;  // the last usable cluster under it
  std::optional<StickCapacity> carried;  // the stick layout whose table that is, if any (none on a disk partition)

  // The table the medium's length needs, and the stick layout carrying it, if any.
  std::uint64_t neededTableBytes = 0;
  std::optional<StickCapacity> needed;

  // What the walk reached.
  std::uint32_t files = 0;
  std::uint32_t folders = 0;  // the root not counted
  std::uint32_t usedClusters = 0;
  std::uint32_t freeClusters = 0;

  std::vector<FatxFinding> findings;  // the first kMaxFatxFindings, damage and remarks, in the order found
  std::uint32_t findingsNotKept = 0;
  std::uint32_t damage = 0;        // findings of each severity, kept or not
  std::uint32_t remarks = 0;
  std::uint64_t remarkBytes = 0;   // the space the remarks hold, kept or not

  // The paths of every entry whose chain or entry the check found damaged (a
  // chain past the last cluster, into a free cluster, onto a bad entry, cross-
  // linked, shorter than its size; a folder that lost its folder bit), sorted,
  // kept however many findings are: their bytes would not be the file's.
  std::vector<std::string> damagedChains;

  bool Consistent() const { return outcome.ok() && signature && walked && damage == 0; }
  // Nothing but clusters no entry reaches (and remarks): what an interrupted
  // change leaves. Such a volume may be changed; any other damage is refused.
  bool OnlyLostClusters() const;
  // The first finding that is damage other than lost clusters, if any is kept.
  const FatxFinding* FirstDamage() const;
  // Is `path` (as stored, as the walk spells it) among damagedChains?
  bool ChainDamaged(std::string_view path) const;
  // The volume's table is the one the medium needs: a stick layout's, or for
  // media none of them suits, the table of the medium's own size.
  bool SuitsMedium() const { return walked && tableBytes == neededTableBytes; }
};

// Which readings a check weighs. A console disk's partition is no stick: its
// volume carries the table its own size needs, never a stick layout's.
struct FatxCheckOptions {
  bool stickLayouts = true;  // also the four stick layouts' tables (a 32 MB image written onto a bigger stick)
  // The header's 32 or 64 KiB clusters are taken too (64 or 128 sectors of
  // 512 bytes): a console disk's F: and G: may have them. A stick's are 16 KiB.
  bool partitionClusters = false;
};

// Checks the FATX volume at offset 0 of `source`, whose length is the medium's:
// the header and its convention; which table the volume carries and whether it
// is the one the medium needs; the directory tree walked from the root with
// every cluster chain followed through the allocation table. Reads only the
// header, the table and the directories' clusters.
FatxCheckResult CheckFatx(ByteSource& source, const FatxCheckOptions& options = {});
// The same, with the allocation table of the reading it walked (when it walked
// one) handed to `table`, so that a volume opened on that reading reads it once.
FatxCheckResult CheckFatx(ByteSource& source, FatxTable& table, const FatxCheckOptions& options = {});

}  // namespace kallowen
