#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_source.h"
#include "core/fatx_check.h"
#include "core/outcome.h"

namespace kallowen {

// One reading of a volume's tree under one allocation-table length.
struct FatxWalk {
  Outcome outcome;  // a read of the medium that failed; nothing else is then meaningful
  std::uint64_t tableBytes = 0;
  std::uint64_t rootOffset = 0;
  std::uint32_t lastCluster = 0;
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::uint32_t usedClusters = 0;
  std::uint32_t freeClusters = 0;
  std::vector<FatxFinding> findings;
  std::uint32_t findingsNotKept = 0;
  // How many clusters and entries the findings concern: a table length that
  // misplaces the root reads most of the volume as lost, or its table as garbage.
  std::uint64_t weight = 0;
};

// Walks the tree from the header's root cluster with a table of `tableBytes`
// at offset 4096 and the data area right after it. The medium must hold the
// table and at least one cluster after it.
FatxWalk WalkFatx(ByteSource& source, const FatxHeader& header, std::uint64_t clusterBytes,
                  std::uint64_t tableBytes);

}  // namespace kallowen
