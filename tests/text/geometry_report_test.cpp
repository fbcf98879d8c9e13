/*
 * Checks the geometry report at three levels: the five formatted lines, the 64-bit disk size
 * behind the last of them, and the whole report for targets that are no disk. The first two work
 * on plain figures and touch no device. The last uses real paths in a temporary folder.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/temp_dir.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"

namespace kallowen {
namespace {

using Lines = std::array<std::string, 5>;

TEST(GeometryLines, FollowTheReportFormatsWith64BitFiguresWholeAndThe32BitOnesSigned) {
  // The shift is done on a 64-bit one, since shifting a 32-bit value by 32 is undefined.
  constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;
  const struct {
    const char* what;
    DiskGeometry geometry;
    Lines lines;
  } cases[] = {
      {"30 x 255 x 63 x 512", {30, 255, 63, 512},
       {"Cylinders = 30", "Tracks per cylinder = 255", "Sectors per track = 63", "Bytes per sector = 512",
        "Disk size = 246758400 (Bytes) "}},
      {"a size of exactly 4 GiB", {1024, 128, 64, 512},
       {"Cylinders = 1024", "Tracks per cylinder = 128", "Sectors per track = 64", "Bytes per sector = 512",
        "Disk size = 4294967296 (Bytes) "}},
      {"a 64 GB stick", {7783, 255, 63, 512},
       {"Cylinders = 7783", "Tracks per cylinder = 255", "Sectors per track = 63", "Bytes per sector = 512",
        "Disk size = 64017354240 (Bytes) "}},
      {"a cylinder count of 2^32", {k2To32, 1, 1, 512},
       {"Cylinders = 4294967296", "Tracks per cylinder = 1", "Sectors per track = 1", "Bytes per sector = 512",
        "Disk size = 2199023255552 (Bytes) "}},
      {"32-bit figures past INT32_MAX print signed", {1, 0xFFFFFFFFu, 0x80000000u, 1},
       {"Cylinders = 1", "Tracks per cylinder = -1", "Sectors per track = -2147483648",
        "Bytes per sector = 1", "Disk size = 9223372034707292160 (Bytes) "}},
      {"bytes per sector past INT32_MAX prints signed", {2, 1, 1, 0x90000000u},
       {"Cylinders = 2", "Tracks per cylinder = 1", "Sectors per track = 1",
        "Bytes per sector = -1879048192", "Disk size = 4831838208 (Bytes) "}},
      {"all zero", {0, 0, 0, 0},
       {"Cylinders = 0", "Tracks per cylinder = 0", "Sectors per track = 0", "Bytes per sector = 0",
        "Disk size = 0 (Bytes) "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeometryLines(c.geometry), c.lines) << c.what;
    // The comparison above covers this blank too, but a missing one is hard to spot in a printed
    // difference, so it gets its own message.
    EXPECT_EQ(FormatGeometryLines(c.geometry)[4].back(), ' ') << c.what << ": the size line ends in a blank";
  }
}

TEST(GeometryLines, DiskSizeIsTheProductOfTheFourFiguresIn64Bits) {
  EXPECT_EQ(DiskSizeOf({30, 255, 63, 512}), 30ull * 255 * 63 * 512);
  // 522 cylinders of 8225280 bytes end 1371136 bytes short of 2^32, so one more cylinder crosses
  // it.
  EXPECT_EQ(DiskSizeOf({522, 255, 63, 512}), 4293596160ull);
  EXPECT_EQ(DiskSizeOf({523, 255, 63, 512}), 4301821440ull);  // past 2^32, not wrapped
}

// Covers a regular file of 65536 bytes, a name that was never created in the fresh folder, and the
// folder itself. All three must give the same report.
TEST(ShowGeometry, SomethingThatIsNotADiskGivesOnlyTheFailureLine) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("plain.img"), testing::PatternBytes(64 * 1024));
  for (const std::string& target : {dir.File("plain.img"), dir.File("missing"), dir.path().string()}) {
    const GeometryReport report = ShowGeometry(target, SystemAccess());
    EXPECT_FALSE(report.ok) << target;
    EXPECT_EQ(report.lines[0], "Cannot determine geometry") << target;
    for (std::size_t i = 1; i < report.lines.size(); ++i) EXPECT_EQ(report.lines[i], "") << target;
    EXPECT_EQ(report.DiskSize, 0u) << target;
  }
}

}  // namespace
}  // namespace kallowen
