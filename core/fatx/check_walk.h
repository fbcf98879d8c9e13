#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/fatx/check_finding.h"
#include "core/fatx/format.h"
#include "core/fatx/geometry.h"
#include "core/fatx/table.h"
#include "core/outcome.h"

namespace kallowen {

// What the first cluster of the root directory holds under one reading.
enum class FatxRootKind {
  Listing,  // at least one well-formed entry before the end of the listing (its name may still be bad)
  Blank,    // every slot marks the end of the listing (zeros, 0xFF filler): an empty root as formatting leaves it
  Other,    // the listing ends at once, yet the cluster holds other bytes; or there is no such cluster
};

// One reading of a volume's tree under one allocation-table length.
struct FatxWalk {
  Outcome outcome;  // a read of the medium that failed; nothing else is then meaningful
  FatxGeometry geometry;
  FatxRootKind rootKind = FatxRootKind::Other;
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::uint32_t usedClusters = 0;
  std::uint32_t freeClusters = 0;
  std::vector<FatxFinding> findings;
  std::uint32_t findingsNotKept = 0;
  std::uint32_t damage = 0;
  std::uint32_t remarks = 0;
  std::uint64_t remarkBytes = 0;
  std::vector<std::string> damagedChains;  // as FatxCheckResult's, in the order found
  FatxTable table;  // as read under `geometry`: a caller that goes on with this reading needs not read it again
};

// Walks the tree from the header's root cluster with the table and data area
// `geometry` gives (its table at offset 4096, its clusters' size). The medium
// must hold the table.
FatxWalk WalkFatx(ByteSource& source, const FatxHeader& header, const FatxGeometry& geometry);

}  // namespace kallowen
