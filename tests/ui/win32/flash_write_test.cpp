// SPDX-License-Identifier: GPL-3.0-or-later
// The drive panel and both pages on real drive letters: the loop-backed stick
// that tests/windows/wine_drives.sh puts behind a letter, and files standing
// in for drives.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "core/capacity.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/win32/window_driver.h"
#include "tests/windows/wine_drive.h"
#include "ui/forms/form1_description.h"
#include "volume/raw_volume.h"
#include "volume/volume_path.h"

namespace kallowen::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSoonMs = 100;
constexpr std::size_t kImageBytes = 96 * 1024;
constexpr std::size_t kLookedAtBytes = 256 * 1024;  // beyond the longest layout written here

// Looks the control up by its name in the ui::kForm1 description, so the tests below use names
// such as "Button6" and never a control id. The handle is fetched anew on each call.
HWND Control(const ProgramRun& run, std::string_view name) { return ControlOf(run.Form1(), ui::kForm1, name); }

// The texts come back in the order of ui::kReportLines. The tests rely on this: index 0 is the
// line that carries the geometry or its failure, and an empty report equals five empty strings.
std::vector<std::string> ReportLines(const ProgramRun& run) {
  std::vector<std::string> lines;
  for (std::string_view line : ui::kReportLines) lines.push_back(TextOf(Control(run, line)));
  return lines;
}

// True when all the write buttons are in the state asked for. Asking for false is therefore not
// the opposite of asking for true: with one button on and the others off, both calls return false.
bool WriteButtonsEnabled(const ProgramRun& run, bool enabled) {
  return std::all_of(ui::kWriteButtons.begin(), ui::kWriteButtons.end(),
                     [&](std::string_view button) { return (IsWindowEnabled(Control(run, button)) != FALSE) == enabled; });
}

// "c:" a disk without FATX (a file), "k:" the loop-backed stick with a FATX head.
DriveList DiskAndStick(const TempDir& dir, char stick, int initial) {
  // The first entry refers to a file inside `dir`, so the TempDir has to outlive the program that
  // uses the list. The tests declare it before their ProgramRun, which makes it the later of the
  // two to be destroyed.
  WriteFileBytes(dir.File("disk.img"), PatternBytes(8192));
  DriveList list;
  // The position in this list is what `initial` and Choose() take: 0 is the disk, 1 is the stick.
  list.drives = {DriveEntry('c', dir.File("disk.img"), "SYSTEM"), DriveEntry(stick, MakeVolumePath(stick), "STICK")};
  list.initial = initial;
  return list;
}

TEST(Win32DrivePanel, ChoosingTheStickProbesItAndChoosingItAgainDoesNothing) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  // The head goes onto the stick before the program starts, so that the probe made on choosing
  // entry 1 has a FATX signature to find, whatever an earlier test left there.
  WriteRaw(MakeVolumePath(stick), 0, FatxImage(8192));
  TempDir dir;
  ProgramRun run(DiskAndStick(dir, stick, 0), kSoonMs);
  ASSERT_TRUE(run.Agree());
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kNoFatx);
  EXPECT_TRUE(WriteButtonsEnabled(run, false));
  EXPECT_EQ(ReportLines(run), std::vector<std::string>(5, ""));

  Choose(Control(run, ui::kDriveList), 1);
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFoundFatx);
  EXPECT_TRUE(WriteButtonsEnabled(run, true));
  // Wine answers no geometry for a device; Windows gives the five lines.
  const std::vector<std::string> report = ReportLines(run);
  if (report[0] == "Cannot determine geometry") {
    EXPECT_EQ(report[1], "") << "the other lines keep their text";
  } else {
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and the figure after the equals sign stays open.
    EXPECT_EQ(report[0].rfind("Cylinders = ", 0), 0u) << report[0];
  }

  // The same letter again: no probe, so the image opened since stays.
  const Bytes image = FatxImage(kImageBytes);
  WriteFileBytes(dir.File("image.bin"), image);
  // The answer is set before the click, because the click is what makes the program ask for a
  // file.
  run.Dialogs().AnswerOpen(dir.File("image.bin"));
  Click(Control(run, "Button12"));
  Choose(Control(run, ui::kDriveList), 1);
  Click(Control(run, "Button6"));  // the layout that suits the 4 MiB stick
  // Only the first 8192 of the image's 98304 bytes are compared. The layout copies them without a
  // shift, so no gap has to be worked out here.
  EXPECT_EQ(ReadRaw(MakeVolumePath(stick), 0, 8192), Bytes(image.begin(), image.begin() + 8192));
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFoundFatx);

  // Back to the disk: NO FatX, the buttons off, the report lines empty.
  Choose(Control(run, ui::kDriveList), 0);
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kNoFatx);
  EXPECT_TRUE(WriteButtonsEnabled(run, false));
  EXPECT_EQ(ReportLines(run), std::vector<std::string>(5, ""));
}

// Each button with its capacity; only the 32 MB layout suits the 4 MiB stick,
// the others show "File Error" and write nothing.
struct WriteCase {
  // The control's name in ui::kForm1. It also names the test case, see the generator below.
  const char* button;
  StickCapacity capacity;
  // False turns the expectation round: the stick must keep its old bytes and the status line must
  // show the error.
  bool suits;
};

// GoogleTest finds this through the namespace of WriteCase, so it has to stay beside the struct.
// Without it a failure would print the raw bytes of the parameter.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.button; }

class Win32FlashWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Win32FlashWrite, WritesTheLayoutOntoTheStickAndLeavesTheRest) {
  KALLOWEN_WINE_DRIVE_OR_SKIP(stick, "STICK");
  const std::string volume = MakeVolumePath(stick);
  // Only a refusal depends on the size of the volume, so the suiting layout is tested even where
  // no size is told. A probe that cannot open the volume does not skip the test either; the steps
  // below then show the failure.
  if (!GetParam().suits) {
    RawVolume probe;
    if (probe.Open(volume, RawVolume::Access::Read, SystemAccess()).ok() && probe.SizeBytes() == 0) {
      GTEST_SKIP() << volume << " tells no size (Wine's devices answer no length query), so no layout can be "
                   << "refused for it; the window's controller tests hold the refusal";
    }
  }
  // A known background for the whole range looked at, with just its first 512 bytes replaced by a
  // FATX head so that the probe accepts the stick. A stray write past the layout then shows up as
  // a changed byte.
  Bytes before = PatternBytes(kLookedAtBytes, 3);
  const Bytes head = FatxImage(512);
  std::copy(head.begin(), head.end(), before.begin());
  WriteRaw(volume, 0, before);
  TempDir dir;
  const Bytes image = FatxImage(kImageBytes);
  WriteFileBytes(dir.File("image.bin"), image);

  ProgramRun run(DiskAndStick(dir, stick, 1), kSoonMs);
  ASSERT_TRUE(run.Agree());
  // An ASSERT, because the write buttons are off without FATX and the clicks below would prove
  // nothing.
  ASSERT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFoundFatx);
  run.Dialogs().AnswerOpen(dir.File("image.bin"));
  Click(Control(run, "Button12"));
  Click(Control(run, GetParam().button));

  if (!GetParam().suits) {
    EXPECT_EQ(ReadRaw(volume, 0, kLookedAtBytes), before);
    EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFileError);
    return;
  }
  Bytes expected = ExpandedLayoutOf(image, GapSize(GetParam().capacity));
  // Appends the old bytes from where the layout ends, so `expected` grows to exactly
  // kLookedAtBytes. The layout must not be longer than that, or the range would start behind its
  // end: with an image of 98304 bytes, the gap may take up to 163840.
  expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(expected.size()), before.end());
  EXPECT_EQ(ReadRaw(volume, 0, kLookedAtBytes), expected);
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFoundFatx) << "success shows nothing";
}

// The button becomes the end of the test's name, as in ".../Button6". GoogleTest wants these names
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Capacities, Win32FlashWrite,
                         ::testing::Values(WriteCase{"Button6", StickCapacity::Mb32, true},
                                           WriteCase{"Button8", StickCapacity::Mb64, false},
                                           WriteCase{"Button9", StickCapacity::Mb128, false},
                                           WriteCase{"Button10", StickCapacity::Mb256, false}),
                         [](const auto& info) { return std::string(info.param.button); });

// A plain file plays the stick here, since a file can be removed while the program runs. This test
// takes no parameter; those of the fixture with the same name run as "Capacities/Win32FlashWrite".
TEST(Win32FlashWrite, AStickPulledOutSinceTheProbeGivesFileError) {
  TempDir dir;
  WriteFileBytes(dir.File("stick.img"), FatxImage(256 * 1024));
  WriteFileBytes(dir.File("image.bin"), FatxImage(kImageBytes));
  DriveList list;
  list.drives = {DriveEntry('f', dir.File("stick.img"), "STICK")};
  list.initial = 0;
  ProgramRun run(list, kSoonMs);
  ASSERT_TRUE(run.Agree());
  ASSERT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFoundFatx);
  run.Dialogs().AnswerOpen(dir.File("image.bin"));
  Click(Control(run, "Button12"));
  // This overload throws if the file cannot be deleted, for instance while a handle without delete
  // sharing is open on it. The test therefore also needs the program to hold no such handle after
  // its probe.
  std::filesystem::remove(dir.File("stick.img"));

  Click(Control(run, "Button6"));  // the layout that suits the stick probed
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFileError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("stick.img"))) << "nothing created in its place";
}

struct SaveCase {
  const char* button;
  StickCapacity capacity;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.button; }

class Win32Rawconvert : public ::testing::TestWithParam<SaveCase> {};

// Which capacity each button saves: the file's length tells it. The layout's
// bytes are the engine's to check; here once end to end, below.
TEST_P(Win32Rawconvert, SavesTheExpandedImageAndCanSaveAgain) {
  TempDir dir;
  const Bytes image = FatxImage(kImageBytes);
  WriteFileBytes(dir.File("image.bin"), image);
  // The old file is 262144 bytes long. If a save wrote over it without cutting it, a shorter
  // layout would leave that length behind and the size check below would fail.
  WriteFileBytes(dir.File("out.bin"), PatternBytes(kLookedAtBytes));  // replaced without a question
  ProgramRun run(DriveList{}, kSoonMs);
  ASSERT_TRUE(run.Agree());
  run.Dialogs().AnswerOpen(dir.File("image.bin"));
  Click(Control(run, "Button1"));
  run.Dialogs().AnswerSave(dir.File("out.bin"));
  Click(Control(run, GetParam().button));
  EXPECT_EQ(std::filesystem::file_size(dir.File("out.bin")), image.size() + GapSize(GetParam().capacity));

  // The second save opens no image again, so it works only if the first one left the image in
  // place. It uses Button2 in each case, hence the 64 MB gap whatever the parameter.
  run.Dialogs().AnswerSave(dir.File("again.bin"));
  Click(Control(run, "Button2"));
  EXPECT_EQ(std::filesystem::file_size(dir.File("again.bin")), image.size() + GapSize(StickCapacity::Mb64));
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kNoFatx) << "success shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Capacities, Win32Rawconvert,
                         ::testing::Values(SaveCase{"Button2", StickCapacity::Mb64},
                                           SaveCase{"Button3", StickCapacity::Mb128},
                                           SaveCase{"Button4", StickCapacity::Mb256}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST(Win32Rawconvert, FileErrorStaysAfterALaterSaveAndACancelChangesNothing) {
  TempDir dir;
  const Bytes image = FatxImage(kImageBytes);
  WriteFileBytes(dir.File("image.bin"), image);
  ProgramRun run(DriveList{}, kSoonMs);
  ASSERT_TRUE(run.Agree());
  run.Dialogs().AnswerOpen(dir.File("image.bin"));
  Click(Control(run, "Button1"));

  // The dialog hands back a path whose folder does not exist, so the failure comes from writing
  // the file, after the choice was made.
  run.Dialogs().AnswerSave(dir.File("no-such-folder\\out.bin"));
  Click(Control(run, "Button3"));
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFileError);

  run.Dialogs().AnswerSave(dir.File("out.bin"));
  Click(Control(run, "Button4"));
  EXPECT_EQ(ReadFileBytes(dir.File("out.bin")), ExpandedLayoutOf(image, GapSize(StickCapacity::Mb256)));
  EXPECT_EQ(TextOf(Control(run, ui::kStatusLine)), ui::kFileError) << "a success does not clear it";

  // Cancelled dialogs: the image stays as it was, no file is written.
  run.Dialogs().AnswerOpen(std::nullopt);
  Click(Control(run, "Button1"));
  run.Dialogs().AnswerSave(std::nullopt);
  Click(Control(run, "Button2"));
  // Saving once more is how the test sees the image: the bytes written must still be those of the
  // file opened at the start.
  run.Dialogs().AnswerSave(dir.File("after-cancel.bin"));
  Click(Control(run, "Button2"));
  EXPECT_EQ(ReadFileBytes(dir.File("after-cancel.bin")), ExpandedLayoutOf(image, GapSize(StickCapacity::Mb64)))
      << "the image opened before the cancel";
}

}  // namespace
}  // namespace kallowen::testing
