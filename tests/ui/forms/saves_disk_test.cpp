// SPDX-License-Identifier: GPL-3.0-or-later
// The saves window's data on a console disk image: its E:'s saves under
// \UDATA listed, imported, exported and copied to and from a memory unit.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/disk/console_disk.h"
#include "core/disk/format_disk.h"
#include "core/disk/window_medium.h"
#include "core/fatx/volume.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/forms/save_pack.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/volume_saves_source.h"
#include "volume/volume_medium.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

TEST(SavesOnADisk, ListImportExportAndCopyWorkOnEsUdataBothWays) {
#ifdef _WIN32
  GTEST_SKIP() << "the archives are made and read by Debian's zip and unzip, on the Linux side";
#endif
  TempDir dir;
  const std::string disk = dir.File("xbox_hdd.img");
  WriteFileBytes(disk, {});
  std::filesystem::resize_file(disk, kRetailDiskBytes);  // sparse: only the volumes' heads take room
  {
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(disk, VolumeMedium::Access::Change, SystemAccess()).ok());
    std::vector<DiskPartition> formatted;
    ASSERT_TRUE(FormatConsoleDisk(medium, formatted).ok());
    ASSERT_TRUE(medium.Close().ok());
  }
  const std::string unit = dir.File("unit.img");
  WriteFileBytes(unit, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipFolder(dir.path() / "pack", dir.File("pack.zip"))) << "Debian's zip is needed";

  VolumeSavesSource source{SystemAccess()};
  const SavesTarget onDisk = ImageFileTarget(disk);
  const SavesTarget onUnit = ImageFileTarget(unit);
  SavesListing blank = source.List(onDisk);
  ASSERT_TRUE(blank.outcome.ok());
  EXPECT_TRUE(blank.hasVolume);
  EXPECT_TRUE(blank.games.empty());

  ASSERT_TRUE(source.Import(onDisk, dir.File("pack.zip"), {}, {}).ok());
  const SavesListing listed = source.List(onDisk);
  ASSERT_EQ(listed.games.size(), 1u);
  EXPECT_EQ(listed.games[0].titleId, "4d530004");
  EXPECT_TRUE(listed.consistent);
  {
    // The saves went into E:\UDATA, not to E:'s root.
    VolumeMedium medium;
    ASSERT_TRUE(medium.Open(disk, VolumeMedium::Access::Read, SystemAccess()).ok());
    WindowMedium e(medium, kRetailEOffset, kRetailEBytes);
    FatxVolume volume;
    ASSERT_TRUE(volume.Open(e, FatxVolume::Mode::Read, kPartitionCheck).ok());
    FatxEntry entry;
    EXPECT_TRUE(volume.Stat("/UDATA/4d530004", entry).ok());
    EXPECT_EQ(volume.Stat("/4d530004", entry).status, Status::NotFound);
    (void)medium.Close();
  }

  ASSERT_TRUE(source.Format(onUnit, {}).ok());
  const SavesResult toUnit = source.Copy(onDisk, {{"4d530004", {}}}, onUnit, {}, {});
  ASSERT_TRUE(toUnit.ok()) << static_cast<int>(toUnit.refusal);
  ASSERT_EQ(source.List(onUnit).games.size(), 1u);
  const SavesResult back = source.Copy(onUnit, {{"4d530004", {}}}, onDisk, {}, {});
  EXPECT_TRUE(back.ok()) << static_cast<int>(back.refusal);
  EXPECT_TRUE(back.added.empty()) << "every file was there already";
  EXPECT_TRUE(source.Export(onDisk, {}, dir.File("out.zip"), {}).ok());
  EXPECT_TRUE(std::filesystem::file_size(dir.File("out.zip")) > 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
