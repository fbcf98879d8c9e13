// SPDX-License-Identifier: GPL-3.0-or-later
// The saves window's controller over the FATX volume engine, on image files:
// a whole session from a blank file to a deleted save, and what the engine's
// refusals become in the window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/fatx_volume.h"
#ifndef _WIN32
#include "tests/support/loop_device.h"
#endif
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/forms/save_pack.h"
#include "tests/volume/fake_opener.h"
#include "core/saves/saves_listing.h"
#include "text/format_size.h"
#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_description.h"
#include "ui/forms/saves_target.h"
#include "ui/forms/volume_saves_source.h"
#include "volume/fatx_volume_check.h"
#include "volume/system_disk.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::CountingOpener;
using kallowen::testing::ReadFileBytes;
using kallowen::testing::ReadRange;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;

constexpr std::size_t kUnitBytes = 8u << 20;  // the console's own memory unit

// A save folder's files together, as the window sizes a save.
std::uint64_t SaveFolderBytes(const std::filesystem::path& folder) {
  std::uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

class SavesOnAnImage : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the archives are made and read by Debian's zip and unzip, on the Linux side";
#endif
    view.controller = &controller;
    WriteFileBytes(image, std::vector<std::uint8_t>(kUnitBytes, 0));
    WriteSavePack(dir.path() / "pack");
    ASSERT_TRUE(ZipFolder(dir.path() / "pack", pack)) << "Debian's zip is needed";
    // The same save played on: its data differs from the pack's.
    WriteFileBytes((dir.path() / "pack/UDATA/4d530004/a1b2c3d4e5f6/savedata.dat").string(), {1, 2, 3});
    ASSERT_TRUE(ZipFolder(dir.path() / "pack", changed));
  }

  TempDir dir;
  std::string image = dir.File("unit.img");
  std::string pack = dir.File("pack.zip");
  std::string changed = dir.File("changed.zip");
  FakeSavesFormView view;
  VolumeSavesSource source{SystemAccess()};
  TSavesFormController controller{view, source, std::nullopt};
};

TEST_F(SavesOnAnImage, FormatImportExportAndDeleteLeaveAConsistentVolume) {
  controller.FormShow();
  view.images.push_back(image);
  controller.Button1Click();
  EXPECT_EQ(view.Caption(kSavesLine), "No memory unit on unit.img — Format… makes one");
  EXPECT_FALSE(view.Enabled(kImportButton));
  ASSERT_TRUE(view.Enabled(kFormatButton));

  view.answers.push_back(true);
  controller.Button5Click();
  EXPECT_EQ(view.questions.back(),
            "Format the image file unit.img (8.0 MiB) as a memory unit? Everything in it is lost.");
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_TRUE(controller.Listing().hasVolume);
  EXPECT_TRUE(view.tree.empty());
  EXPECT_EQ(view.Caption(kSavesLine),
            "Formatted unit.img as an empty memory unit (510 blocks free), the check finds it consistent");

  view.imports.push_back(pack);
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));
  EXPECT_FALSE(view.progressLines.empty());
  // The pictures came off the unit: the game's 128 pixels square, the save's 64.
  EXPECT_EQ(view.tree.at(0).picture.width, 128u);
  EXPECT_EQ(view.tree.at(0).children.at(0).picture.width, 64u);

  // The save changed since: a clash, answered No, changes nothing.
  const std::vector<std::uint8_t> before = ReadFileBytes(image);
  view.answers.push_back(false);
  controller.Dropped({changed});
  ASSERT_EQ(view.questions.size(), 2u);
  EXPECT_NE(view.questions.back().find("is on the unit already"), std::string::npos) << view.questions.back();
  // The engine's sizes and times of both copies: the archive's (its save.dat of 3 bytes) beside the unit's.
  const std::uint64_t archived = SaveFolderBytes(dir.path() / "pack/UDATA/4d530004/a1b2c3d4e5f6");
  EXPECT_NE(view.questions.back().find("Replace it with the archive's (" + FormatSize(archived) + ", from "),
            std::string::npos)
      << view.questions.back();
  EXPECT_TRUE(ReadFileBytes(image) == before);
  // Answered Yes, it replaces.
  view.answers.push_back(true);
  controller.Dropped({changed});
  EXPECT_TRUE(view.failures.empty());
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));

  // The whole unit exported holds the files the archive brought.
  view.exports.push_back(dir.File("out.zip"));
  controller.Button3Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  ASSERT_TRUE(UnzipInto(dir.File("out.zip"), dir.path() / "out"));
  EXPECT_EQ(DescribeFiles(dir.path() / "out"), DescribeFiles(dir.path() / "pack"));

  view.Select(TreePlace{0, 0});
  view.answers.push_back(true);  // its last save: the game goes with it
  controller.DeleteKey();
  EXPECT_EQ(view.questions.back(), "Delete \"Career\", the last save of \"Racing Game\"? The game goes with it.");
  EXPECT_TRUE(view.Lines().empty());
  EXPECT_TRUE(view.Caption(kSavesLine).starts_with("Deleted Racing Game with its last save. ")) << view.Caption(kSavesLine);
  EXPECT_EQ(view.unexpected, 0);
  const FatxCheckResult check = CheckVolume(image, SystemAccess());
  EXPECT_TRUE(check.Consistent());
  EXPECT_EQ(view.Caption(kSavesLine).find("consistent"), view.Caption(kSavesLine).size() - 10);
}

// Several at once through the engine: two saves of a game, then a game with
// its save chosen too, then a game's last save and the game with it.
// A medium that holds something else than a unit is named, in the line and
// in Format…'s question; a console hard disk is not formatted whole at all.
TEST_F(SavesOnAnImage, WhatAMediumHoldsInsteadOfAUnitIsNamed) {
  controller.FormShow();
  std::vector<std::uint8_t> notes(kUnitBytes, 0);
  std::copy_n("notes", 5, notes.begin());
  WriteFileBytes(image, notes);
  view.images.push_back(image);
  controller.Button1Click();
  EXPECT_EQ(view.Caption(kSavesLine), "unit.img holds 8.0 MiB of other data, not a memory unit");
  view.answers.push_back(false);
  controller.Button5Click();
  ASSERT_FALSE(view.questions.empty());
  EXPECT_EQ(view.questions.back(), "unit.img holds 8.0 MiB of other data. Format the image file unit.img (8.0 MiB) as a "
                                   "memory unit? Everything in it is lost.");
  EXPECT_EQ(ReadFileBytes(image), notes);

  // A console disk's image (sparse, at a retail disk's size) with "FATX" where E: starts.
  constexpr std::uint64_t kE = 0xABE80000;
  constexpr std::uint64_t kDiskBytes = 8004132864;
  std::vector<std::uint8_t> disk(4096, 0);
  WriteFileBytes(image, disk);
  std::filesystem::resize_file(image, kDiskBytes);
  {
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(kE));
    file.write("FATX", 4);
  }
  view.images.push_back(image);
  controller.Button1Click();
  EXPECT_EQ(view.Caption(kSavesLine), "unit.img holds a console hard disk, not a memory unit");
  const std::size_t asked = view.questions.size();
  controller.Button5Click();
  EXPECT_EQ(view.questions.size(), asked) << "nothing to ask: it is refused";
  ASSERT_FALSE(view.failures.empty());
  EXPECT_EQ(view.failures.back(), "unit.img holds a console hard disk: it is never formatted whole as one memory unit.");
  EXPECT_EQ(std::filesystem::file_size(image), kDiskBytes);
  EXPECT_EQ(ReadRange(image, 0, disk.size()), disk);
  EXPECT_EQ(ReadRange(image, kE, 4), (std::vector<std::uint8_t>{'F', 'A', 'T', 'X'}));
}

TEST_F(SavesOnAnImage, SeveralDeletedAtOnceLeaveAConsistentVolume) {
  namespace fs = std::filesystem;
  const fs::path game = dir.path() / "pack" / "UDATA" / "4d530004";
  for (const char* copy : {"b00000000001", "c00000000002"}) {
    fs::copy(game / "a1b2c3d4e5f6", game / copy, fs::copy_options::recursive);
    fs::remove(game / copy / "SaveMeta.xbx");  // named by its folder
  }
  fs::create_directories(game.parent_path() / "4d530005");
  fs::copy(game / "a1b2c3d4e5f6", game.parent_path() / "4d530005" / "a1b2c3d4e5f6", fs::copy_options::recursive);
  controller.FormShow();
  view.images.push_back(image);
  controller.Button1Click();
  view.answers.push_back(true);
  controller.Button5Click();
  view.imports.push_back((dir.path() / "pack").string());
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  controller.TreeView1ColumnClick(kNameColumn);
  ASSERT_EQ(view.Lines(), (std::vector<std::string>{"4d530005", "  Career", "Racing Game", "  b00000000001",
                                                     "  c00000000002", "  Career"}));

  const struct {
    std::vector<TreePlace> places;
    std::vector<bool> answers;
    const char* question;
    std::vector<std::string> lines;
  } kSteps[] = {
      {{{1, 0}, {1, 1}}, {true}, "Delete 2 saves of \"Racing Game\" from the unit?",
       {"4d530005", "  Career", "Racing Game", "  Career"}},
      {{{0, -1}, {0, 0}}, {true}, "Delete the game \"4d530005\" (4d530005) with its 1 save from the unit?",
       {"Racing Game", "  Career"}},
      {{{0, 0}}, {true}, "Delete \"Career\", the last save of \"Racing Game\"? The game goes with it.", {}},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.question);
    view.SelectLines(step.places);
    view.questions.clear();
    view.answers.assign(step.answers.begin(), step.answers.end());
    controller.Button4Click();
    ASSERT_TRUE(view.failures.empty()) << view.failures.front();
    ASSERT_EQ(view.questions.size(), step.answers.size());
    EXPECT_EQ(view.questions.front(), step.question);
    EXPECT_EQ(view.Lines(), step.lines);
  }
  EXPECT_EQ(view.unexpected, 0);
  EXPECT_TRUE(CheckVolume(image, SystemAccess()).Consistent());
  EXPECT_TRUE(view.Caption(kSavesLine).ends_with(". 510 blocks free (8.0 MiB), the check finds it consistent"))
      << view.Caption(kSavesLine);
}

TEST_F(SavesOnAnImage, APictureTooLargeToReadOrDamagedShowsNoneAndTheNamesStay) {
  // A good picture padded past the most that is read, and a save's cut in half.
  const std::filesystem::path game = dir.path() / "pack" / "UDATA" / "4d530004";
  std::vector<std::uint8_t> padded = ReadFileBytes((game / "TitleImage.xbx").string());
  padded.resize(kMaxPictureFileBytes + 1, 0);
  WriteFileBytes((game / "TitleImage.xbx").string(), padded);
  std::vector<std::uint8_t> cut = ReadFileBytes((game / "a1b2c3d4e5f6" / "SaveImage.xbx").string());
  cut.resize(cut.size() / 2);
  WriteFileBytes((game / "a1b2c3d4e5f6" / "SaveImage.xbx").string(), cut);

  controller.FormShow();
  view.images.push_back(image);
  controller.Button1Click();
  view.answers.push_back(true);
  controller.Button5Click();
  view.imports.push_back((dir.path() / "pack").string());
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));
  EXPECT_TRUE(view.tree.at(0).picture.Empty());
  EXPECT_TRUE(view.tree.at(0).children.at(0).picture.Empty());
}

TEST_F(SavesOnAnImage, ASaveWithoutAPictureShowsItsGamesSaveImage) {
  // The save's own picture moved to its game's folder, as 7 of 10 shared archives keep it.
  const std::filesystem::path game = dir.path() / "pack" / "UDATA" / "4d530004";
  std::filesystem::rename(game / "a1b2c3d4e5f6" / "SaveImage.xbx", game / "SaveImage.xbx");

  controller.FormShow();
  view.images.push_back(image);
  controller.Button1Click();
  view.answers.push_back(true);
  controller.Button5Click();
  view.imports.push_back((dir.path() / "pack").string());
  controller.Button2Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));
  EXPECT_EQ(view.tree.at(0).picture.width, 128u) << "the game's own, TitleImage.xbx";
  EXPECT_EQ(view.tree.at(0).children.at(0).picture.width, 64u) << "the game's SaveImage.xbx";
}

TEST_F(SavesOnAnImage, RefusalsChangeNothingAndSaySo) {
  // No volume yet, an image too small for one, a missing file.
  EXPECT_FALSE(source.List(ImageFileTarget(image)).hasVolume);
  EXPECT_TRUE(source.List(ImageFileTarget(image)).outcome.ok());
  EXPECT_FALSE(source.List(ImageFileTarget(dir.File("missing.img"))).outcome.ok());
  WriteFileBytes(dir.File("small.img"), std::vector<std::uint8_t>(1 << 20, 0));
  const SavesResult small = source.Format(ImageFileTarget(dir.File("small.img")), {});
  EXPECT_EQ(small.refusal, SavesRefusal::SizeNotFormattable);
  EXPECT_FALSE(small.changed);
  EXPECT_EQ(FailureSentence(SavesWork::Formatting, small),
            "The format failed: the medium's size does not suit a memory unit. Nothing was changed.");

  ASSERT_TRUE(source.Format(ImageFileTarget(image), {}).ok());
  const std::vector<std::uint8_t> before = ReadFileBytes(image);
  WriteFileBytes(dir.File("broken.zip"), std::vector<std::uint8_t>(100, 'x'));
  const struct {
    const char* what;
    SavesResult result;
    SavesRefusal refusal;
  } kCases[] = {
      {"broken archive", source.Import(ImageFileTarget(image), dir.File("broken.zip"), {}, {}),
       SavesRefusal::BadArchive},
      {"delete of nothing", source.Delete(ImageFileTarget(image), {{"4d530004", ""}}, {}), SavesRefusal::NotFound},
      {"export of nothing", source.Export(ImageFileTarget(image), {{"4d530004", ""}}, dir.File("x.zip"), {}),
       SavesRefusal::NotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.refusal, c.refusal);
    EXPECT_FALSE(c.result.changed);
  }
  EXPECT_TRUE(ReadFileBytes(image) == before);

  ASSERT_TRUE(source.Import(ImageFileTarget(image), pack, {}, {}).ok());
  const SavesResult clash = source.Import(ImageFileTarget(image), changed, {}, {});
  EXPECT_EQ(clash.refusal, SavesRefusal::Clash);
  EXPECT_FALSE(clash.changed);
  EXPECT_NE(clash.clash.find("4d530004"), std::string::npos) << clash.clash;
  // Both copies sized as the list sizes a save: its files together.
  ASSERT_EQ(clash.clashCopies.size(), 1u);
  const SavesListing listed = source.List(ImageFileTarget(image));
  EXPECT_EQ(clash.clashCopies[0].unitBytes, listed.games.at(0).saves.at(0).bytes);
  EXPECT_EQ(clash.clashCopies[0].incomingBytes, SaveFolderBytes(dir.path() / "pack/UDATA/4d530004/a1b2c3d4e5f6"));
  EXPECT_NE(clash.clashCopies[0].unitBytes, clash.clashCopies[0].incomingBytes);
  // A copy's clash the other way round: the target's copy as the unit's, the one copied as coming in.
  const std::string other = dir.File("other.img");
  WriteFileBytes(other, std::vector<std::uint8_t>(kUnitBytes, 0));
  ASSERT_TRUE(source.Format(ImageFileTarget(other), {}).ok());
  ASSERT_TRUE(source.Import(ImageFileTarget(other), changed, {}, {}).ok());
  const SavesResult copyClash = source.Copy(ImageFileTarget(image), {{"4d530004", ""}}, ImageFileTarget(other), {}, {});
  EXPECT_EQ(copyClash.refusal, SavesRefusal::Clash);
  ASSERT_EQ(copyClash.clashCopies.size(), 1u);
  EXPECT_EQ(copyClash.clashCopies[0].unitBytes, clash.clashCopies[0].incomingBytes);
  EXPECT_EQ(copyClash.clashCopies[0].incomingBytes, clash.clashCopies[0].unitBytes);

  // A volume the check finds damaged (cluster 2's chain made to run into a
  // free cluster) is changed by neither, and the window says why.
  std::vector<std::uint8_t> damaged = ReadFileBytes(image);
  damaged[4096 + 2 * 2] = 0;
  damaged[4096 + 2 * 2 + 1] = 0;
  WriteFileBytes(image, damaged);
  const SavesResult refusals[] = {source.Import(ImageFileTarget(image), pack, SavesChoices{{SavesSelection{}}, {}}, {}),
                                  source.Delete(ImageFileTarget(image), {{"4d530004", ""}}, {})};
  for (const SavesResult& refused : refusals) {
    EXPECT_EQ(refused.refusal, SavesRefusal::VolumeDamaged);
    EXPECT_FALSE(refused.changed);
  }
  EXPECT_EQ(FailureSentence(SavesWork::Deleting, refusals[1]),
            "The delete failed: the unit's file system is damaged (kallowen-cli check lists what is wrong). "
            "Nothing was changed.");
  // Nor does a repair mend it: it frees lost clusters only.
  const SavesResult repair = source.Repair(ImageFileTarget(image));
  EXPECT_EQ(repair.refusal, SavesRefusal::VolumeDamaged);
  EXPECT_FALSE(repair.changed);
  EXPECT_TRUE(ReadFileBytes(image) == damaged);
}

// What a pulled stick leaves: clusters the table holds that no file reaches
// (here one marked the end of a chain nothing starts). The window words it,
// offers Repair…, and the engine's repair frees it, the check clean after.
TEST_F(SavesOnAnImage, LostClustersAreRepairedFromTheWindow) {
  ASSERT_TRUE(source.Format(ImageFileTarget(image), {}).ok());
  ASSERT_TRUE(source.Import(ImageFileTarget(image), pack, {}, {}).ok());
  std::vector<std::uint8_t> bytes = ReadFileBytes(image);
  constexpr std::size_t kLostEntry = 4096 + 2 * 100;  // cluster 100's entry of the 16-bit table
  bytes[kLostEntry] = 0xFF;
  bytes[kLostEntry + 1] = 0xFF;
  WriteFileBytes(image, bytes);

  view.images.push_back(image);
  controller.Button1Click();
  EXPECT_TRUE(controller.Listing().lostOnly);
  EXPECT_EQ(view.Caption(kSavesLine), "Clusters no file uses, left by an interrupted copy: Repair frees them");
  ASSERT_TRUE(view.Enabled(kRepairButton));
  EXPECT_TRUE(view.Enabled(kImportButton));
  view.answers.push_back(true);
  controller.Button8Click();
  ASSERT_TRUE(view.failures.empty()) << view.failures.front();
  EXPECT_EQ(view.Caption(kSavesLine).rfind("Repaired: freed 16.0 KiB in 1 cluster no file used. ", 0), 0u)
      << view.Caption(kSavesLine);
  EXPECT_TRUE(view.Caption(kSavesLine).ends_with(", the check finds it consistent")) << view.Caption(kSavesLine);
  EXPECT_FALSE(view.Enabled(kRepairButton));
  EXPECT_TRUE(CheckVolume(image, SystemAccess()).Consistent());
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"Racing Game", "  Career"}));
}

// New image… makes a new file only, of the size chosen, formatted and checked.
TEST_F(SavesOnAnImage, ANewImageIsANewFileFormattedAtTheSizeChosen) {
  const std::string made = dir.File("new.img");
  const SavesResult result = source.MakeImage(made, 16u << 20);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(std::filesystem::file_size(made), 16u << 20);
  EXPECT_TRUE(result.check.done);
  EXPECT_TRUE(result.check.consistent);
  EXPECT_TRUE(CheckVolume(made, SystemAccess()).Consistent());

  const std::vector<std::uint8_t> before = ReadFileBytes(made);
  const SavesResult again = source.MakeImage(made, 8u << 20);
  EXPECT_EQ(again.refusal, SavesRefusal::FileExists);
  EXPECT_FALSE(again.changed);
  EXPECT_TRUE(ReadFileBytes(made) == before);
  EXPECT_EQ(source.MakeImage(dir.File("tiny.img"), 1u << 20).refusal, SavesRefusal::SizeNotFormattable);
  EXPECT_FALSE(std::filesystem::exists(dir.File("tiny.img")));
}

#ifndef _WIN32  // TMPDIR names the temporary folder on POSIX systems only
// A save copied from one image to another goes through a ZIP in a private
// temporary folder, which is gone afterwards whatever happened: the target's
// volume checks clean and holds the same files; a save in the way there is
// refused, then kept or replaced as chosen; the same image is refused as the target.
TEST_F(SavesOnAnImage, ACopyBetweenTwoImagesMergesAsAnImportAndLeavesNoTemporaryFiles) {
  const std::string other = dir.File("other.img");
  WriteFileBytes(other, std::vector<std::uint8_t>(kUnitBytes, 0));
  const SavesTarget from = ImageFileTarget(image);
  const SavesTarget to = ImageFileTarget(other);
  ASSERT_TRUE(source.Format(from, {}).ok());
  ASSERT_TRUE(source.Format(to, {}).ok());
  ASSERT_TRUE(source.Import(from, pack, {}, {}).ok());
  const std::filesystem::path temporary = dir.path() / "tmp";
  std::filesystem::create_directories(temporary);
  const std::string tmpdir = temporary.string();
  const char* saved = getenv("TMPDIR");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("TMPDIR", tmpdir.c_str(), 1);
  const auto copy = [&](const SavesTarget& target, const SavesChoices& choices) {
    std::uint64_t last = 0;
    std::uint64_t whole = 0;
    const SavesResult result = source.Copy(from, {{"4d530004", "a1b2c3d4e5f6"}}, target, choices,
                                           [&](std::uint64_t done, std::uint64_t total) {
                                             last = done;
                                             whole = total;
                                           });
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the temporary folder is gone";
    if (!result.added.empty()) {
      EXPECT_EQ(last, whole) << "the progress ends at its whole";
    }
    return result;
  };
  const auto filesOn = [&](const std::string& unit, const char* name) {
    const std::string zip = dir.File(std::string(name) + ".zip");
    EXPECT_TRUE(source.Export(ImageFileTarget(unit), {}, zip, {}).ok());
    EXPECT_TRUE(UnzipInto(zip, dir.path() / name));
    return DescribeFiles(dir.path() / name);
  };

  const SavesResult copied = copy(to, {});
  ASSERT_TRUE(copied.ok()) << static_cast<int>(copied.refusal);
  EXPECT_EQ(copied.added, (std::vector<SavesSelection>{{"4d530004", "a1b2c3d4e5f6"}}));
  EXPECT_TRUE(CheckVolume(other, SystemAccess()).Consistent());
  EXPECT_EQ(filesOn(other, "copied"), filesOn(image, "original"));

  // The target's save played on since: in the way of the next copy.
  ASSERT_TRUE(source.Import(to, changed, {{SavesSelection{}}, {}}, {}).ok());
  const std::vector<std::uint8_t> changedBytes = ReadFileBytes(other);
  const SavesResult clash = copy(to, {});
  EXPECT_EQ(clash.refusal, SavesRefusal::Clash);
  EXPECT_FALSE(clash.changed);
  EXPECT_EQ(clash.clashes, (std::vector<SavesSelection>{{"4d530004", "a1b2c3d4e5f6"}}));
  const SavesResult kept = copy(to, {{}, {{"4d530004", "a1b2c3d4e5f6"}}});
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(kept.added.empty());
  EXPECT_TRUE(ReadFileBytes(other) == changedBytes) << "kept: nothing written";
  ASSERT_TRUE(copy(to, {{{"4d530004", "a1b2c3d4e5f6"}}, {}}).ok());
  EXPECT_EQ(filesOn(other, "replaced"), filesOn(image, "again"));
  EXPECT_TRUE(CheckVolume(other, SystemAccess()).Consistent());

  const std::vector<std::uint8_t> before = ReadFileBytes(image);
  EXPECT_EQ(copy(from, {}).refusal, SavesRefusal::SameMedium);
  EXPECT_TRUE(ReadFileBytes(image) == before);
  if (saved != nullptr) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}
#endif

// Every call opens the medium through the context the source was made with,
// with its leave to ask (the window's may ask; a source without one asks nobody).
TEST_F(SavesOnAnImage, EveryCallOpensThroughTheSourcesContext) {
  CountingOpener opener;
  VolumeSavesSource through(opener.Context(/*mayAsk=*/true));
  const SavesTarget target = ImageFileTarget(image);
  const struct {
    const char* what;
    std::function<bool()> run;
    Access access;
  } kCalls[] = {
      {"format", [&] { return through.Format(target, {}).ok(); }, Access::ExclusiveUpdate},
      {"import", [&] { return through.Import(target, pack, {}, {}).ok(); }, Access::ExclusiveUpdate},
      {"list", [&] { return through.List(target).hasVolume; }, Access::Read},
      {"export", [&] { return through.Export(target, {{"4d530004", ""}}, dir.File("out.zip"), {}).ok(); }, Access::Read},
      {"delete", [&] { return through.Delete(target, {{"4d530004", ""}}, {}).ok(); }, Access::ExclusiveUpdate},
  };
  for (const auto& call : kCalls) {
    SCOPED_TRACE(call.what);
    opener.calls.clear();
    opener.mayAsk.clear();
    EXPECT_TRUE(call.run());
    EXPECT_EQ(opener.calls, (std::map<Access, int>{{call.access, 1}}));
    EXPECT_EQ(opener.mayAsk, std::vector<bool>{true});
  }
}

#ifndef _WIN32
// A drive the check calls the system disk: the window lists what it holds,
// and a change is refused in the window's words with every byte left.
TEST(SavesOnTheSystemDisk, AChangeIsRefusedInTheLineAndLeavesEveryByte) {
  class MarkedSystemDisk final : public SystemDiskCheck {
   public:
    std::string marked;
    bool IsSystemDisk(const std::string& volumePath) override { return volumePath == marked; }
  };
  TempDir dir;
  std::vector<std::uint8_t> unit =
      kallowen::testing::FatxVolumeBuilder::ForMedium(kUnitBytes, FatxConvention::MemoryUnit).Bytes();
  unit.resize(kUnitBytes, 0);
  WriteFileBytes(dir.File("unit.img"), unit);
  KALLOWEN_ATTACH_LOOP_OR_SKIP(loop, dir.File("unit.img"));
  CountingOpener opener;
  MarkedSystemDisk check;
  check.marked = loop->path();
  FakeSavesFormView view;
  VolumeSavesSource source{AccessContext{opener, false, &check}};
  TSavesFormController controller{view, source, std::nullopt};
  view.controller = &controller;
  controller.FormShow();
  view.images.push_back(loop->path());
  controller.Button1Click();
  ASSERT_TRUE(controller.Listing().hasVolume) << view.Caption(kSavesLine);

  view.answers.push_back(true);
  controller.Button5Click();
  ASSERT_FALSE(view.failures.empty());
  EXPECT_EQ(view.failures.back(), "The format failed: '" + loop->path() +
                                      "' is on the disk this system runs from: Kallowen does not write to it. Nothing "
                                      "was changed.");
  EXPECT_EQ(opener.calls[Access::ExclusiveUpdate], 0);
  EXPECT_EQ(ReadFileBytes(dir.File("unit.img")), unit);
}
#endif

}  // namespace
}  // namespace kallowen::ui::testing
