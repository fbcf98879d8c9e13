// SPDX-License-Identifier: GPL-3.0-or-later
// The expanded layout, byte for byte, for every capacity: the one place its
// bytes are asserted. Front-ends check only which capacity a command takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/capacity.h"
#include "core/layout_writer.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

using testing::MemorySink;

WorkingImage ImageOf(const std::vector<std::uint8_t>& bytes) {
  WorkingImage image;
  auto buffer = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  image.Fill(std::move(buffer), static_cast<std::int32_t>(bytes.size()));
  return image;
}

class FailingSink : public ByteSink {
 public:
  explicit FailingSink(int failAt) : failAt_(failAt) {}
  Outcome WriteAt(std::uint64_t, std::span<const std::uint8_t>) override {
    if (calls_++ == failAt_) return Outcome::Failure(Status::WriteFailed, "sink", 28);
    return Outcome::Success();
  }
  int failAt_;
  int calls_ = 0;
};


// Each capacity with the figures on the stick: its allocation table holds
// 128 bytes per MB after the 4096-byte volume header, so the data area, where
// the image's byte 0x2000 lands, starts at 4096 + 128 * MB.
struct CapacityRow {
  StickCapacity capacity;
  int megabytes;
  std::uint64_t dataOffset;
};

void PrintTo(const CapacityRow& row, std::ostream* os) { *os << row.megabytes << " MB"; }

constexpr CapacityRow kCapacityRows[] = {
    {StickCapacity::Mb32, 32, 0x2000},
    {StickCapacity::Mb64, 64, 0x3000},
    {StickCapacity::Mb128, 128, 0x5000},
    {StickCapacity::Mb256, 256, 0x9000},
};

class ExpandedLayout : public ::testing::TestWithParam<CapacityRow> {};

TEST_P(ExpandedLayout, HeadThenZerosUpToTheStickDataAreaThenTheRest) {
  const CapacityRow row = GetParam();
  EXPECT_EQ(Megabytes(row.capacity), row.megabytes);
  EXPECT_EQ(CapacityFromMegabytes(row.megabytes), row.capacity);
  EXPECT_EQ(row.dataOffset, 4096u + 128u * static_cast<unsigned>(row.megabytes));
  const std::uint64_t gap = GapSize(row.capacity);
  ASSERT_EQ(HeadSize + gap, row.dataOffset);

  // Longer than one write chunk, so the rest goes out in pieces; the sink
  // fills what it is not sent with 0xEE, so a gap skipped rather than written shows.
  const std::vector<std::uint8_t> source = testing::PatternBytes(kWriteChunkBytes + 3 * HeadSize + 5);
  MemorySink sink(0xEE);
  ASSERT_TRUE(WriteExpandedLayout(ImageOf(source), gap, sink).ok());

  const auto& out = sink.bytes;
  const auto data = static_cast<std::ptrdiff_t>(row.dataOffset);
  ASSERT_EQ(out.size(), source.size() + gap);
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + 0x2000, out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 0x2000, out.begin() + data, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(source.begin() + 0x2000, source.end(), out.begin() + data));
}

INSTANTIATE_TEST_SUITE_P(EveryCapacity, ExpandedLayout, ::testing::ValuesIn(kCapacityRows),
                         [](const auto& info) { return "Mb" + std::to_string(info.param.megabytes); });

TEST(CapacityTable, ListsTheFourSticksInOrderAndNoOtherSize) {
  ASSERT_EQ(kStickCapacities.size(), std::size(kCapacityRows));
  for (std::size_t i = 0; i < kStickCapacities.size(); ++i) EXPECT_EQ(kStickCapacities[i], kCapacityRows[i].capacity);
  EXPECT_EQ(CapacityFromMegabytes(512), std::nullopt);
  EXPECT_EQ(CapacityFromMegabytes(0), std::nullopt);
}

TEST(ExpandedLayoutEdges, ImageOfExactlyTheHeadGetsTheGapAndNoTail) {
  const std::vector<std::uint8_t> source = testing::PatternBytes(HeadSize);
  MemorySink sink;
  ASSERT_TRUE(WriteExpandedLayout(ImageOf(source), 0x7000, sink).ok());
  ASSERT_EQ(sink.bytes.size(), HeadSize + 0x7000);
  EXPECT_TRUE(std::equal(source.begin(), source.end(), sink.bytes.begin()));
}

TEST(ExpandedLayoutEdges, RefusesAnImageShorterThanTheHeadWithoutWriting) {
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{HeadSize - 1}}) {
    MemorySink sink;
    const WorkingImage image = size ? ImageOf(testing::PatternBytes(size)) : WorkingImage{};
    EXPECT_EQ(WriteExpandedLayout(image, 0x1000, sink).status, Status::NoImage) << size;
    EXPECT_EQ(sink.writes, 0) << size;
  }
}

TEST(ExpandedLayoutEdges, TheFirstFailingWriteStopsTheLayoutAndIsReported) {
  const WorkingImage image = ImageOf(testing::PatternBytes(2 * kWriteChunkBytes));
  for (int failAt : {0, 1, 2}) {  // head, gap, tail
    FailingSink sink(failAt);
    const Outcome outcome = WriteExpandedLayout(image, 0x1000, sink);
    EXPECT_EQ(outcome.status, Status::WriteFailed) << failAt;
    EXPECT_EQ(outcome.osError, 28) << failAt;
    EXPECT_EQ(sink.calls_, failAt + 1) << "kept writing after a failure";
  }
}

}  // namespace
}  // namespace kallowen
