// SPDX-License-Identifier: GPL-3.0-or-later
// The saves window's data on a console disk image: its E:'s saves under
// \UDATA listed, imported, exported and copied to and from a memory unit.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/disk/console_disk.h"
#include "core/disk/partition_map.h"
#include "core/disk/window_medium.h"
#include "core/fatx/volume.h"
#include "tests/support/byte_medium.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/forms/save_pack.h"
#include "ui/forms/saves_drives.h"
#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/saves_texts.h"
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
  ASSERT_TRUE(MakeConsoleDiskImage(disk));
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

// The window on a disk image: opened, titled by its E:, and saves copied
// through "Copy to…" onto a memory-unit image and back.
TEST(SavesOnADisk, TheWindowOpensADiskImageAndCopiesToAUnitAndBack) {
#ifdef _WIN32
  GTEST_SKIP() << "the archives are made and read by Debian's zip and unzip, on the Linux side";
#endif
  TempDir dir;
  const std::string disk = dir.File("xbox_hdd.img");
  ASSERT_TRUE(MakeConsoleDiskImage(disk));
  const std::string unit = dir.File("unit.img");
  WriteFileBytes(unit, std::vector<std::uint8_t>(8u << 20, 0));
  WriteSavePack(dir.path() / "pack");
  ASSERT_TRUE(ZipFolder(dir.path() / "pack", dir.File("pack.zip"))) << "Debian's zip is needed";
  VolumeSavesSource source{SystemAccess()};
  ASSERT_TRUE(source.Format(ImageFileTarget(unit), {}).ok());

  FakeSavesFormView view;
  TSavesFormController controller{view, source, std::nullopt};
  view.controller = &controller;
  controller.FormShow();
  view.images.push_back(disk);
  controller.Button1Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(view.title, "Saves — xbox_hdd.img (E:)");
  EXPECT_TRUE(view.Enabled(kImportButton));
  view.imports.push_back(dir.File("pack.zip"));
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  ASSERT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));
  EXPECT_FALSE(view.tree.at(0).picture.Empty()) << "the game's picture, read from E:";

  // Copy to… an image file: the menu's only entry, then the file.
  view.Select(TreePlace{0});
  view.copyTargets.push_back(0);
  view.images.push_back(unit);
  controller.Button7Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(view.Caption(kSavesLine).rfind("Copied Racing Game: 1 save to unit.img", 0), 0u) << view.Caption(kSavesLine);

  view.images.push_back(unit);
  controller.Button1Click();
  EXPECT_EQ(view.title, "Saves — unit.img");
  ASSERT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));
  // Back onto the disk, which has it all already: nothing to write, nothing asked.
  view.Select(TreePlace{0});
  view.copyTargets.push_back(0);
  view.images.push_back(disk);
  controller.Button7Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_TRUE(view.questions.empty()) << view.questions.front();
  EXPECT_NE(view.Caption(kSavesLine).find("xbox_hdd.img"), std::string::npos) << view.Caption(kSavesLine);
}

// A console disk is listed with the units, told apart by its text; a fixed
// disk holding neither stays out.
TEST(SavesOnADisk, TheDriveListOffersAConsoleDiskBesideSticksWithAUnit) {
  const std::vector<Drive> drives = {
      {'a', "a: sda  1.0 TiB", "/dev/sda", "sda", "", 0, false},          // the system disk
      {'b', "b: sdb  8.0 GiB", "/dev/sdb", "sdb", "", 0, false},          // out of a console, on a SATA port
      {'c', "c: sdc  64.0 MiB", "/dev/sdc", "sdc", "", 0, true},          // a stick with a unit
      {'d', "d: sdd  8.0 GiB  USB", "/dev/sdd", "sdd", "", 0, true},      // a console disk on a USB adapter
  };
  const auto holds = [](const Drive& drive) {
    if (drive.name == "sdb" || drive.name == "sdd") return DriveHolds::ConsoleDisk;
    return drive.name == "sdc" ? DriveHolds::Unit : DriveHolds::Nothing;
  };
  std::vector<std::string> texts;
  for (const Drive& drive : SavesWindowDrives(drives, holds, std::nullopt)) texts.push_back(drive.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"c: sdc  64.0 MiB", "d: sdd  8.0 GiB  USB  console disk",
                                             "b: sdb  8.0 GiB  console disk"}));
}

}  // namespace
}  // namespace kallowen::ui::testing

namespace kallowen::ui::testing {
namespace {

// A file on the disk's E:, read through the engine; empty where it cannot be read.
std::vector<std::uint8_t> TitleDataOnE(const std::string& disk, const std::string& path) {
  VolumeMedium medium;
  if (!medium.Open(disk, VolumeMedium::Access::Read, SystemAccess()).ok()) return {};
  WindowMedium e(medium, kRetailEOffset, kRetailEBytes);
  FatxVolume volume;
  kallowen::testing::MemorySink sink;
  if (volume.Open(e, FatxVolume::Mode::Read, kPartitionCheck).ok()) (void)volume.ReadFile(path, sink);
  (void)medium.Close();
  return sink.bytes;
}

// Title data beside the saves (TDATA/<title id>/…, what a game keeps for all
// its saves) goes into the disk's E:\TDATA and the line says so; title data
// on the disk that differs is asked about, as such, before it is replaced; a
// memory unit, which holds none, leaves it out and the line names it.
TEST(SavesOnADisk, TitleDataGoesIntoEsTdataAndTheLineAndTheQuestionSaySo) {
  TempDir dir;
  const std::string disk = dir.File("xbox_hdd.img");
  ASSERT_TRUE(MakeConsoleDiskImage(disk));
  WriteSavePack(dir.path() / "pack");
  const std::filesystem::path settings = dir.path() / "pack" / "TDATA" / "4d530004" / "settings.bin";
  std::filesystem::create_directories(settings.parent_path());
  WriteFileBytes(settings.string(), {1, 2, 3});
  VolumeSavesSource source{SystemAccess()};
  FakeSavesFormView view;
  TSavesFormController controller{view, source, std::nullopt};
  view.controller = &controller;
  controller.FormShow();
  view.images.push_back(disk);
  controller.Button1Click();

  view.imports.push_back((dir.path() / "pack").string());
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_TRUE(view.Caption(kSavesLine).starts_with("Imported Racing Game: 1 save, and 1 file of title data into "
                                                   "E:\\TDATA. "))
      << view.Caption(kSavesLine);

  // The same again with other title data: asked about by its path on the disk.
  WriteFileBytes(settings.string(), {4, 5, 6});
  const std::string question =
      "The disk holds title data at E:\\TDATA\\4d530004\\settings.bin with other contents than the archive's. Replace "
      "the disk's title data with the archive's? No imports nothing.";
  view.imports.push_back((dir.path() / "pack").string());
  view.answers.push_back(false);
  controller.Button2Click();
  EXPECT_EQ(view.questions, std::vector<std::string>{question});
  EXPECT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(TitleDataOnE(disk, "/TDATA/4d530004/settings.bin"), (std::vector<std::uint8_t>{1, 2, 3}))
      << "No changes nothing";
  view.imports.push_back((dir.path() / "pack").string());
  view.answers.push_back(true);
  controller.Button2Click();
  EXPECT_EQ(view.questions.back(), question);
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_TRUE(view.Caption(kSavesLine).starts_with("Imported only title data: 1 file (1 replaced) into E:\\TDATA. "))
      << view.Caption(kSavesLine);
  EXPECT_EQ(TitleDataOnE(disk, "/TDATA/4d530004/settings.bin"), (std::vector<std::uint8_t>{4, 5, 6}));

  // Refused in one sentence where no question is asked (a source that tried the answer already).
  SavesResult refused = MakeSavesResult(Outcome::Success(), SavesRefusal::TitleDataClash, false, "/TDATA/4d530004/a.bin");
  EXPECT_EQ(FailureSentence(SavesWork::Importing, refused),
            "The import failed: the disk holds other title data at E:\\TDATA\\4d530004\\a.bin than the archive brings. "
            "Nothing was changed.");

  // A memory unit holds no title data: left out, and named.
  const std::string unit = dir.File("unit.img");
  WriteFileBytes(unit, std::vector<std::uint8_t>(8u << 20, 0));
  ASSERT_TRUE(source.Format(ImageFileTarget(unit), {}).ok());
  view.images.push_back(unit);
  controller.Button1Click();
  view.imports.push_back((dir.path() / "pack").string());
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_NE(view.Caption(kSavesLine).find("Imported Racing Game: 1 save; title data left out, which a memory unit "
                                          "does not hold: "),
            std::string::npos)
      << view.Caption(kSavesLine);
  EXPECT_EQ(view.unexpected, 0);
}

}  // namespace
}  // namespace kallowen::ui::testing
