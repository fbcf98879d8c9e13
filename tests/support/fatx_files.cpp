// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fatx_files.h"

#include <gtest/gtest.h>

#include "tests/support/byte_medium.h"
#include "tests/support/fatx_volume.h"

namespace kallowen::testing {

std::vector<std::uint8_t> FormattedUnit(std::uint64_t sizeBytes, std::uint32_t volumeId) {
  MemoryByteMedium medium(sizeBytes);
  EXPECT_TRUE(FormatFatx(medium, {.volumeId = volumeId, .convention = FatxConvention::MemoryUnit}).ok());
  return medium.Bytes();
}

Outcome PutBytes(FatxVolume& volume, const std::string& path, std::vector<std::uint8_t> bytes,
                 const FatxFileInfo& info, bool replace) {
  MemorySource source(std::move(bytes));
  return volume.PutFile(path, source, info, replace);
}

std::vector<std::uint8_t> ReadWhole(FatxVolume& volume, const std::string& path) {
  MemorySink sink;
  EXPECT_TRUE(volume.ReadFile(path, sink).ok()) << path;
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // file would be copied.
  return std::move(sink.bytes);
}

FatxFiles FilesOn(ByteMedium& medium) {
  FatxVolume volume;
  FatxFiles files;
  EXPECT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  EXPECT_TRUE(volume.Walk("/", [&](const std::string& path, const FatxEntry& entry) {
    if (entry.IsFolder()) {
      // The lookup alone creates the key with an empty vector. The added slash keeps a folder
      // apart from an empty file.
      files[path + "/"];
    } else {
      files[path] = ReadWhole(volume, path);
    }
    return true;
  }).ok());
  return files;
}

FatxFiles FilesOn(const std::vector<std::uint8_t>& bytes) {
  MemoryByteMedium medium(bytes);
  return FilesOn(medium);
}

void ExpectOnlyLostClustersThenRepair(const std::vector<std::uint8_t>& bytes) {
  const FatxCheckResult check = CheckBytes(bytes);
  ASSERT_TRUE(check.outcome.ok());
  for (const FatxFinding& finding : check.findings) {
    EXPECT_EQ(finding.problem, FatxProblem::LostClusters) << finding.path;
  }
  // Works on a copy, so `bytes` still holds the state before the repair for the last comparison.
  MemoryByteMedium repaired(bytes);
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(repaired, FatxVolume::Mode::Change).ok());
  FatxRepairResult result;
  ASSERT_TRUE(volume.Repair(result).ok());
  // The first finding's count has to cover all lost clusters, since later findings are not added
  // up. An empty list is handled first, as it has no element 0.
  EXPECT_EQ(result.lostFreed, check.findings.empty() ? 0u : check.findings[0].count);
  EXPECT_TRUE(CheckBytes(repaired.Bytes()).findings.empty());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the files' bytes.
  EXPECT_TRUE(FilesOn(repaired.Bytes()) == FilesOn(bytes)) << "a repair changed a file";
}

}  // namespace kallowen::testing
