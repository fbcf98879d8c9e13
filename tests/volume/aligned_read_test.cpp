// SPDX-License-Identifier: GPL-3.0-or-later
// Reads of any range through whole aligned blocks, as direct I/O and Windows
// volumes want them, against a volume that refuses anything unaligned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/temp_dir.h"
#include "tests/volume/status_printer.h"
#include "volume/aligned_buffer.h"

namespace kallowen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A volume of `content` that takes only aligned offsets, lengths and memory,
// and, like a device, stops short at its end.
struct StrictVolume {
  Bytes content;
  std::size_t align;
  int reads = 0;
  bool misaligned = false;

  Outcome Read(std::uint64_t offset, std::span<std::uint8_t> blocks, std::size_t& got) {
    ++reads;
    // Cleared first, so a refused read and one beyond the end both report no bytes.
    got = 0;
    if (offset % align != 0 || blocks.size() % align != 0 ||
        reinterpret_cast<std::uintptr_t>(blocks.data()) % align != 0) {
      // Remembered apart from the outcome, so the test can tell a misaligned request even after
      // later reads succeed.
      misaligned = true;
      return Outcome::Failure(Status::ReadFailed, "strict", 22);
    }
    // Starting at or beyond the end is a success with no bytes, not an error.
    if (offset >= content.size()) return Outcome::Success();
    const std::size_t from = static_cast<std::size_t>(offset);
    got = std::min(blocks.size(), content.size() - from);
    std::memcpy(blocks.data(), content.data() + from, got);
    return Outcome::Success();
  }
};

TEST(AlignedRead, AnyRangeComesBackExactlyFromWholeBlocks) {
  // With 512-byte blocks the last block holds 488 bytes, with 4096-byte blocks 1000, so a read at
  // the end comes back short.
  constexpr std::size_t kVolumeBytes = (9 << 20) + 1000;  // the end lies inside a block
  // `count` is what is asked for and `got` what must arrive. The range of 8194 bytes from 4095
  // ends with byte 12288, the first of the fourth 4096-byte block, so it touches four blocks and
  // only two of them in full.
  const struct {
    const char* what;
    std::size_t align;
    std::uint64_t offset;
    std::size_t count, got;
  } cases[] = {
      {"nothing", 512, 100, 0, 0},
      {"one byte", 512, 511, 1, 1},
      {"across a sector edge", 512, 510, 4, 4},
      {"partial, whole, partial", 512, 700, 5000, 5000},
      {"4096-byte blocks, unaligned", 4096, 4095, 8194, 8194},
      {"longer than the buffer, unaligned", 4096, 123, (8 << 20) + 5, (8 << 20) + 5},
      {"up to the end inside a block", 4096, kVolumeBytes - 3000, 3000, 3000},
      {"past the end", 512, kVolumeBytes - 10, 100, 10},
      {"from beyond the end", 512, kVolumeBytes + 512, 100, 0},
  };
  const Bytes content = testing::PatternBytes(kVolumeBytes, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrictVolume volume{content, c.align};
    AlignedBuffer buffer;
    // The filler shows up any byte written past the end of what was read.
    Bytes into(c.count, 0xEE);
    // Starts at a value no case expects, so the call has to set it even when nothing is read.
    std::size_t got = 99;
    const Outcome outcome = ReadThroughAlignedBuffer(
        buffer, c.align, c.offset, into, got,
        [&](std::uint64_t at, std::span<std::uint8_t> blocks, std::size_t& n) { return volume.Read(at, blocks, n); });
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(volume.misaligned);
    ASSERT_EQ(got, c.got);
    // The offset is clamped because the last case starts 512 bytes beyond the content, where
    // forming an iterator would be undefined. Clamped, it compares an empty range at the end.
    EXPECT_TRUE(std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got),
                           content.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(c.offset, kVolumeBytes))));
    EXPECT_TRUE(std::all_of(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(),
                            [](std::uint8_t b) { return b == 0xEE; }))
        << "nothing written beyond what was read";
  }
}

// A block read that fails must not pass for a short read: both the status and the system's error
// number have to reach the caller unchanged.
TEST(AlignedRead, AFailingBlockReadIsTheOutcome) {
  AlignedBuffer buffer;
  Bytes into(10000);
  std::size_t got = 0;
  const Outcome outcome = ReadThroughAlignedBuffer(
      buffer, 512, 3, into, got, [](std::uint64_t, std::span<std::uint8_t>, std::size_t& n) {
        n = 0;
        return Outcome::Failure(Status::ReadFailed, "/dev/sdz", 5);
      });
  EXPECT_EQ(outcome.status, Status::ReadFailed);
  EXPECT_EQ(outcome.osError, 5);
}

}  // namespace
}  // namespace kallowen
