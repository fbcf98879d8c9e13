#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/capacity.h"
#include "core/layout_writer.h"
#include "tests/support/temp_dir.h"

namespace kallowen {
namespace {

}  // namespace

void PrintTo(StickCapacity capacity, std::ostream* os) { *os << Megabytes(capacity) << " MB"; }

namespace {

WorkingImage ImageOf(const std::vector<std::uint8_t>& bytes) {
  WorkingImage image;
  auto buffer = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  image.Fill(std::move(buffer), static_cast<std::int32_t>(bytes.size()));
  return image;
}

// Collects what the writer sends, at the offsets it names.
class MemorySink : public ByteSink {
 public:
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(static_cast<std::size_t>(offset + bytes.size()), 0xEE);
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    ++writes_;
    return Outcome::Success();
  }
  std::vector<std::uint8_t> bytes_;
  int writes_ = 0;
};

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

TEST(CapacityTable, GapsAreTheGrowthOfTheAllocationTable) {
  const struct {
    StickCapacity capacity;
    int megabytes;
    std::uint64_t gap;
  } cases[] = {
      {StickCapacity::Mb32, 32, 0x0},
      {StickCapacity::Mb64, 64, 0x1000},
      {StickCapacity::Mb128, 128, 0x3000},
      {StickCapacity::Mb256, 256, 0x7000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Megabytes(c.capacity), c.megabytes);
    EXPECT_EQ(GapSize(c.capacity), c.gap);
    EXPECT_EQ(GapSize(c.capacity), 128u * static_cast<unsigned>(c.megabytes) - 4096u);
    EXPECT_EQ(CapacityFromMegabytes(c.megabytes), c.capacity);
  }
  EXPECT_EQ(CapacityFromMegabytes(512), std::nullopt);
  EXPECT_EQ(CapacityFromMegabytes(0), std::nullopt);
}

class ExpandedLayout : public ::testing::TestWithParam<StickCapacity> {};

TEST_P(ExpandedLayout, HeadThenZeroGapThenTail) {
  const std::uint64_t gap = GapSize(GetParam());
  // Longer than one write chunk, so the tail goes out in pieces.
  const std::vector<std::uint8_t> source = testing::PatternBytes(kWriteChunkBytes + 3 * HeadSize + 5);
  MemorySink sink;

  ASSERT_TRUE(WriteExpandedLayout(ImageOf(source), gap, sink).ok());

  const auto& out = sink.bytes_;
  ASSERT_EQ(out.size(), source.size() + gap);
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + HeadSize, out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + HeadSize, out.begin() + static_cast<std::ptrdiff_t>(HeadSize + gap),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(source.begin() + HeadSize, source.end(),
                         out.begin() + static_cast<std::ptrdiff_t>(HeadSize + gap)));
}

INSTANTIATE_TEST_SUITE_P(EveryCapacity, ExpandedLayout, ::testing::ValuesIn(kStickCapacities),
                         [](const auto& info) { return "Mb" + std::to_string(Megabytes(info.param)); });

TEST(ExpandedLayoutEdges, ImageOfExactlyTheHeadGetsTheGapAndNoTail) {
  const std::vector<std::uint8_t> source = testing::PatternBytes(HeadSize);
  MemorySink sink;
  ASSERT_TRUE(WriteExpandedLayout(ImageOf(source), 0x7000, sink).ok());
  ASSERT_EQ(sink.bytes_.size(), HeadSize + 0x7000);
  EXPECT_TRUE(std::equal(source.begin(), source.end(), sink.bytes_.begin()));
}

TEST(ExpandedLayoutEdges, RefusesAnImageShorterThanTheHeadWithoutWriting) {
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{HeadSize - 1}}) {
    MemorySink sink;
    const WorkingImage image = size ? ImageOf(testing::PatternBytes(size)) : WorkingImage{};
    EXPECT_EQ(WriteExpandedLayout(image, 0x1000, sink).status, Status::NoImage) << size;
    EXPECT_EQ(sink.writes_, 0) << size;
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
