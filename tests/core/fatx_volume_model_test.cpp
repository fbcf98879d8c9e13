// SPDX-License-Identifier: GPL-3.0-or-later
// The FATX volume against a model of its tree: seeded random folders, files,
// replacements and removals on a small volume that fills up now and then.
// After every step the volume, opened afresh, lists and reads exactly what the
// model holds, and the check finds nothing wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"

namespace kallowen {
namespace {

using testing::CheckBytes;
using testing::MemoryByteMedium;
using testing::MemorySink;
using testing::MemorySource;

// One entry of the expected tree. A folder leaves bytes empty, so folders and files go through the
// same comparison.
struct Node {
  bool folder = false;
  std::vector<std::uint8_t> bytes;
  FatxTimes times;
};
using Model = std::map<std::string, Node>;  // by path as stored, the root not included

// The lambda takes unsigned char because std::tolower is undefined for a negative char value.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The model's entry whose path matches regardless of case.
Model::iterator FindFolded(Model& model, const std::string& path) {
  // Keys keep the case they were stored with, so a map lookup would miss "/SAVE" when "/save" is
  // there. At most one entry can match, since the test adds a key only where no folded match
  // exists.
  return std::find_if(model.begin(), model.end(), [&](const auto& item) { return Lower(item.first) == Lower(path); });
}

// Every random choice comes from this one generator, so a seed replays the same run in the same
// build. Adding or dropping a draw shifts all later steps.
class Steps {
 public:
  explicit Steps(unsigned seed) : random_(seed) {}

  // Both bounds are inclusive, hence n - 1. n must be at least 1, because 0 - 1 would wrap to the
  // largest size_t.
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::string Name() {
    // The list is short so that names collide often, and "save" and "SAVE" collide only when case
    // is ignored.
    static const char* const kNames[] = {"a", "B", "save", "SAVE", "4d530004", "TitleMeta.xbx", "x y", "{z}",
                                         "long name with spaces and (brackets) 42!", "e", "f", "g", "h", "i"};
    return kNames[Below(std::size(kNames))];
  }

  std::vector<std::uint8_t> Content() {
    // 16383, 16384 and 16385 lie on either side of a 16 KiB cluster's end. Three files of 3000000
    // bytes already exceed the 8388608 bytes of the medium, which makes full volumes likely.
    static const std::size_t kSizes[] = {0, 1, 100, 16383, 16384, 16385, 40000, 70000, 250000, 1200000, 3000000};
    std::vector<std::uint8_t> bytes(kSizes[Below(std::size(kSizes))]);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random_());
    return bytes;
  }

  FatxTimes Times() {
    // The braces fix the order of the six draws, left to right. Days stop at 28 so that each date
    // exists in whichever month is drawn.
    return FatxTimes::AllAt(FatxStamp::FromCivil({2000 + static_cast<int>(Below(100)), 1 + static_cast<int>(Below(12)),
                                                  1 + static_cast<int>(Below(28)), static_cast<int>(Below(24)),
                                                  static_cast<int>(Below(60)), static_cast<int>(Below(60))}));
  }

 private:
  std::mt19937 random_;
};

std::string Folder(const Model& model, Steps& steps) {
  // The model does not hold the root, so it is put in first. The list is thus never empty and
  // Below gets at least 1.
  std::vector<std::string> folders{""};
  for (const auto& [path, node] : model) {
    if (node.folder) folders.push_back(path);
  }
  return folders[steps.Below(folders.size())];
}

std::string AnyPath(const Model& model, Steps& steps, bool folder) {
  std::vector<std::string> paths;
  for (const auto& [path, node] : model) {
    if (node.folder == folder) paths.push_back(path);
  }
  // With no entry of the wanted kind the result is an empty path, which callers must test for, and
  // Below is not called with 0.
  return paths.empty() ? "" : paths[steps.Below(paths.size())];
}

void ExpectVolumeHolds(MemoryByteMedium& medium, const Model& model) {
  // A second volume object reads the medium, so state held only in memory by the one under test
  // cannot hide a missing write.
  FatxVolume volume;
  ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Read).ok());
  Model seen;
  ASSERT_TRUE(volume.Walk("/", [&](const std::string& path, const FatxEntry& entry) {
    Node& node = seen[path];
    node.folder = entry.IsFolder();
    node.times = entry.times;
    if (!node.folder) {
      MemorySink sink;
      EXPECT_TRUE(volume.ReadFile(path, sink).ok()) << path;
      EXPECT_EQ(sink.bytes.size(), entry.sizeBytes) << path;
      node.bytes = std::move(sink.bytes);
    }
    return true;
  }).ok());
  // Equal counts, together with finding each model path below, also rule out extra entries on the
  // volume.
  ASSERT_EQ(seen.size(), model.size());
  for (const auto& [path, node] : model) {
    const auto it = seen.find(path);
    ASSERT_NE(it, seen.end()) << path;
    EXPECT_EQ(it->second.folder, node.folder) << path;
    EXPECT_EQ(it->second.times, node.times) << path;
    EXPECT_TRUE(it->second.bytes == node.bytes) << path;
  }
  const FatxCheckResult check = CheckBytes(medium.Bytes());
  // Remarks fail this too, not just damage. The message is evaluated only on failure, so front()
  // is not called on an empty list.
  EXPECT_TRUE(check.findings.empty()) << "first finding: " << static_cast<int>(check.findings.front().problem);
}

TEST(FatxVolumeModelTest, RandomChangesKeepTheVolumeEqualToTheModel) {
  int full = 0, done = 0;
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    MemoryByteMedium medium(8u << 20);
    ASSERT_TRUE(FormatFatx(medium, {.volumeId = seed, .convention = FatxConvention::MemoryUnit}).ok());
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(medium, FatxVolume::Mode::Change).ok());
    Model model;
    Steps steps(seed);
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(step);
      const std::vector<std::uint8_t> before = medium.Bytes();
      // Of ten values, two make a folder, four put a file, three remove a file and one removes a
      // folder.
      const std::size_t kind = steps.Below(10);
      Outcome outcome;
      std::string path;
      if (kind < 2) {  // a folder
        path = Folder(model, steps) + "/" + steps.Name();
        const FatxTimes times = steps.Times();
        outcome = volume.MakeFolder(path, times);
        // The model still shows the state before the call, so it decides which answer is right. It
        // is updated only on success.
        if (FindFolded(model, path) != model.end()) {
          EXPECT_EQ(outcome.status, Status::AlreadyExists);
        } else if (outcome.ok()) {
          model[path] = Node{true, {}, times};
        }
      } else if (kind < 6) {  // a file, new or over one of the same name
        path = Folder(model, steps) + "/" + steps.Name();
        MemorySource source(steps.Content());
        const FatxFileInfo info{kFatxArchive, steps.Times()};
        const bool replace = steps.Below(2) == 0;
        outcome = volume.PutFile(path, source, info, replace);
        const auto existing = FindFolded(model, path);
        if (existing != model.end() && existing->second.folder) {
          EXPECT_EQ(outcome.status, replace ? Status::IsAFolder : Status::AlreadyExists);
        } else if (existing != model.end() && !replace) {
          EXPECT_EQ(outcome.status, Status::AlreadyExists);
        } else if (outcome.ok()) {
          // A replaced file keeps its stored name: putting "/SAVE" over "/save" must leave
          // "/save", which the case-sensitive comparison afterwards checks.
          const std::string stored = existing != model.end() ? existing->first : path;
          std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.SizeBytes()));
          ASSERT_TRUE(source.ReadAt(0, bytes).ok());
          model[stored] = Node{false, std::move(bytes), info.times};
        }
      } else if (kind < 9) {  // remove a file
        path = AnyPath(model, steps, false);
        if (path.empty()) continue;
        outcome = volume.Remove(path, false);
        EXPECT_TRUE(outcome.ok());
        model.erase(path);
      } else {  // remove a folder, with or without its contents
        path = AnyPath(model, steps, true);
        if (path.empty()) continue;
        const bool recursive = steps.Below(2) == 0;
        // The added slash keeps "/a" from matching a sibling such as "/ab"; rfind from position 0
        // tests only the start.
        const bool empty = std::none_of(model.begin(), model.end(),
                                        [&](const auto& item) { return item.first.rfind(path + "/", 0) == 0; });
        outcome = volume.Remove(path, recursive);
        if (!empty && !recursive) {
          EXPECT_EQ(outcome.status, Status::FolderNotEmpty);
        } else {
          EXPECT_TRUE(outcome.ok());
          std::erase_if(model, [&](const auto& item) { return item.first == path || item.first.rfind(path + "/", 0) == 0; });
        }
      }
      if (outcome.status == Status::VolumeFull) ++full;
      if (outcome.ok()) ++done;
      if (!outcome.ok()) {
        EXPECT_TRUE(outcome.status == Status::AlreadyExists || outcome.status == Status::IsAFolder ||
                    outcome.status == Status::FolderNotEmpty || outcome.status == Status::VolumeFull)
            << path << " " << static_cast<int>(outcome.status);
        // The whole medium is compared, so even data written to free clusters before a refusal
        // would fail here.
        EXPECT_TRUE(medium.Bytes() == before) << "a refusal changed the volume";
      }
      ExpectVolumeHolds(medium, model);
      // A failed ASSERT in ExpectVolumeHolds leaves only that helper, so the test has to stop
      // itself here.
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(full, 0) << "the volume never filled: the sizes no longer test that";
  // Counted over all three seeds, so at least 451 of at most 900 steps must succeed.
  EXPECT_GT(done, 450);
}

}  // namespace
}  // namespace kallowen
