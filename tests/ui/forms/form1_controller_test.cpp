// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1's behaviour without a toolkit: a fake view stands in for the window,
// files stand in for sticks and disks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/capacity.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_views.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"
#include "ui/forms/form1_controller.h"
#include "ui/forms/form1_description.h"
#include "volume/drive_ops.h"

namespace kallowen::ui::testing {
namespace {

using kallowen::testing::FatxImage;
using kallowen::testing::PatternBytes;
using kallowen::testing::ReadFileBytes;
using kallowen::testing::ReadRange;
using kallowen::testing::TempDir;
using kallowen::testing::WriteFileBytes;
// The alias holds a pointer to the helper that builds the layout expected for an image and a gap
// size. Deducing it with auto needs a helper with one signature; adding an overload would stop
// this line from compiling.
constexpr auto Expanded = kallowen::testing::ExpandedLayoutOf;

constexpr std::size_t kStickBytes = kallowen::testing::kStickFileBytes;

// gtest builds a new fixture for each test, so folder, drive list, view and controller start fresh
// every time. Nothing is probed until a test calls Show(); tests that skip it work with a
// controller that has not read a drive.
class Form1 : public ::testing::Test {
 protected:
  Form1() {
    // The fake's close event reaches the controller through this pointer, so tests that build
    // their own view and then close it must set the pointer too.
    view.controller = &controller;
    // The window as built: every control with its first caption, enabled as defined.
    for (const ControlDef& control : kForm1.controls) {
      // Starting from the described captions lets a test tell an untouched control from one that
      // was set: the status line still reads "Label1" if nothing wrote to it.
      view.captions[std::string(control.name)] = std::string(control.caption);
      // WriteButtonsEnabled() dereferences find() without a check, so it relies on these entries
      // being there before the controller has set anything.
      view.enabled[std::string(control.name)] = control.enabled;
    }
  }

  // The window with `list` as its drives, about to be displayed: its first probe runs.
  void Show(DriveList list) {
    // The list must be in place before Showing(), because the first showing fills the window's
    // drive list from it and probes the chosen entry.
    drives.list = std::move(list);
    controller.Showing();
  }

  // Puts `bytes` at the start of an existing file.
  static void WriteRange(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Opening with in and out together keeps the file's other bytes; out alone would empty the
    // file before the write.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Returns the file's path, which the tests use as a drive's volume path.
  std::string Stick(const std::string& name, const std::vector<std::uint8_t>& head) {
    return kallowen::testing::MakeStickFile(dir, name, head);
  }

  // Queues the file name before the click, since the dialog is answered from the queue during the
  // click and an empty queue would mean "Cancel". The bytes are returned so that a test can
  // compare later output with what was opened.
  std::vector<std::uint8_t> OpenImage(std::size_t bytes) {
    std::vector<std::uint8_t> image = FatxImage(bytes);
    WriteFileBytes(dir.File("image.img"), image);
    view.opens.push_back(dir.File("image.img"));
    controller.Button1Click();
    return image;
  }

  // Reads the fixture's own view, so tests that make a separate view gather their lines
  // themselves. The order is that of kReportLines, which the expected vectors follow.
  std::vector<std::string> ReportLines() const {
    std::vector<std::string> lines;
    for (std::string_view line : kReportLines) lines.push_back(view.Caption(line));
    return lines;
  }

  std::vector<bool> WriteButtonsEnabled() const {
    std::vector<bool> states;
    for (std::string_view button : kWriteButtons) states.push_back(view.enabled.find(button)->second);
    return states;
  }

  // Copies the working image into a vector for comparison, so the result stays valid after the
  // controller replaces or releases its image.
  std::vector<std::uint8_t> ImageBytes() const {
    return {controller.Image().Bytes().begin(), controller.Image().Bytes().end()};
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the controller
  // and view that work with its files.
  TempDir dir;
  FixedDrives drives;
  FakeForm1View view;
  // Must stay below view and drives: members are initialised in order of declaration, and the
  // controller is handed references to both.
  TForm1Controller controller{view, drives, SystemAccess()};
};

// --- The probe -----------------------------------------------------------------

TEST_F(Form1, ProbeOfEachKindOfDrive) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> head;  // none: the volume does not exist
    bool fatx;
  };
  // The near misses guard the comparison itself: a probe that ignored case would accept the second
  // entry, and one that compared just three bytes would accept "FATY".
  const std::vector<Case> cases{
      {"FATX stick", FatxImage(0x2000), true},
      {"lower-case signature", {'f', 'a', 't', 'x'}, false},
      {"one byte off", {'F', 'A', 'T', 'Y'}, false},
      {"hard disk", PatternBytes(512), false},
      {"no medium", {}, false},
  };
  // Each case needs its own view and controller, because only a controller's first showing probes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeForm1View fresh;
    TForm1Controller form(fresh, drives, SystemAccess());
    fresh.controller = &form;
    // Each line starts with its own control name as caption, so the geometry failure below can
    // show that it wrote the first line and left the other four alone.
    for (std::string_view line : kReportLines) fresh.captions[std::string(line)] = std::string(line);
    // An empty head stands for a missing medium: the path is named but no file is made there.
    const std::string volume = c.head.empty() ? dir.File("absent") : Stick("stick", c.head);
    drives.list = {{MakeDrive('f', volume)}, 0};
    form.Showing();

    std::vector<bool> buttons;
    // This view's map starts empty, so operator[] is used where find() would miss; a button the
    // controller never set reads as disabled.
    for (std::string_view button : kWriteButtons) buttons.push_back(fresh.enabled[std::string(button)]);
    EXPECT_EQ(buttons, std::vector<bool>(4, c.fatx));
    std::vector<std::string> lines;
    for (std::string_view line : kReportLines) lines.push_back(fresh.Caption(line));
    if (!c.fatx) {
      EXPECT_EQ(fresh.Caption(kStatusLine), "NO FatX at Drive");
      // Without the signature all five lines are blanked, which differs from a geometry failure,
      // where the names set above remain.
      EXPECT_EQ(lines, std::vector<std::string>(5));
      continue;
    }
    EXPECT_EQ(fresh.Caption(kStatusLine), "Found FatX at Drive");
    // The expected text comes from the same geometry function rather than from constants, because
    // its outcome for a plain file can depend on the platform. Both outcomes are accepted, each
    // with its own checks.
    const GeometryReport report = ShowGeometry(volume, SystemAccess());
    if (report.ok) {
      EXPECT_EQ(lines, std::vector<std::string>(report.lines.begin(), report.lines.end()));
      EXPECT_EQ(form.DiskSize(), report.DiskSize);
    } else {  // a file has no geometry: the failure in the first line, the others as they were
      EXPECT_EQ(lines, (std::vector<std::string>{"Cannot determine geometry", "Label3", "Label4", "Label5", "Label6"}));
      EXPECT_EQ(form.DiskSize(), 0u);
    }
  }
}

// An empty list must end in the same state as a drive without the signature, and with no bytes in
// the working image.
TEST_F(Form1, NoDrivesAtAllShowNoFatx) {
  Show({});
  EXPECT_EQ(view.Caption(kStatusLine), "NO FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(), std::vector<bool>(4, false));
  EXPECT_EQ(ReportLines(), std::vector<std::string>(5));
  EXPECT_TRUE(controller.Image().IsEmpty());
}

TEST_F(Form1, OnlyAnotherLetterProbesAgain) {
  const std::string disk = Stick("disk", PatternBytes(512));
  const std::string stick = Stick("stick", FatxImage(0x2000));
  // Entry 0 is chosen, so the first probe reads the disk and the later change to f: has a visible
  // effect.
  Show({{MakeDrive('c', disk), MakeDrive('f', stick)}, 0});
  ASSERT_EQ(view.Caption(kStatusLine), "NO FatX at Drive");

  view.Choose(1);
  EXPECT_EQ(view.Caption(kStatusLine), "Found FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(), std::vector<bool>(4, true));

  // The same letter again: no probe, so the opened image stays.
  OpenImage(20000);
  view.Choose(1);
  // The size tells whether a probe ran: one would have left 4 bytes here in place of the 20000
  // opened.
  EXPECT_EQ(controller.Image().ImageSize(), 20000);

  // Another letter probes, which replaces the image with the signature bytes.
  view.Choose(0);
  EXPECT_EQ(view.Caption(kStatusLine), "NO FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(), std::vector<bool>(4, false));
  // The four bytes read by the probe stay in the working image even when they are not the
  // signature.
  EXPECT_EQ(controller.Image().ImageSize(), 4);
  EXPECT_EQ(ReportLines(), std::vector<std::string>(5));
}

// Drives come and go: the list is filled again; the drive shown stays chosen
// and is not read again (an image opened stays); gone, the list's first
// choice is probed as at the start.
TEST_F(Form1, TheListFollowsDrivesThatComeAndGo) {
  const std::string disk = Stick("disk", PatternBytes(512));
  const std::string stick = Stick("stick", FatxImage(0x2000));
  const std::string other = Stick("other", FatxImage(0x2000));
  Show({{MakeDrive('c', disk), MakeDrive('f', stick)}, 0});
  view.Choose(1);
  ASSERT_EQ(view.Caption(kStatusLine), "Found FatX at Drive");
  OpenImage(20000);

  // The new e: moves f: from entry 1 to entry 2. Keeping the old index would select e:, so the
  // choice has to be kept by letter.
  drives.list = {{MakeDrive('c', disk), MakeDrive('e', other), MakeDrive('f', stick)}, 0};
  controller.DrivesChanged();
  EXPECT_EQ(view.driveEntries.size(), 3u);
  EXPECT_EQ(view.SelectedDriveLetter(), 'f');
  EXPECT_EQ(controller.Image().ImageSize(), 20000) << "the drive shown is not probed again";

  drives.list = {{MakeDrive('c', disk), MakeDrive('e', other)}, 0};  // f: pulled out
  controller.DrivesChanged();
  // With f: gone the choice falls back to the list's entry 0, and the status line checked next
  // shows that c: was probed.
  EXPECT_EQ(view.SelectedDriveLetter(), 'c');
  EXPECT_EQ(view.Caption(kStatusLine), "NO FatX at Drive");
  EXPECT_EQ(WriteButtonsEnabled(), std::vector<bool>(4, false));
}

// A drive without a letter (a console disk on Windows, \\.\PhysicalDriveN)
// is no stick: the panel, which chooses by letter, leaves it out, and keeps
// the working directory's drive chosen.
TEST_F(Form1, ADriveWithoutALetterIsLeftOutOfThePanel) {
  const std::string disk = Stick("disk", PatternBytes(512));
  const std::string stick = Stick("stick", FatxImage(0x2000));
  const std::string console = Stick("console", PatternBytes(512));
  // The list's choice is entry 1, f:, and the entry with letter 0 comes last, so three drives give
  // two panel entries and the choice keeps its place.
  Show({{MakeDrive('c', disk), MakeDrive('f', stick), MakeDrive(0, console, "console disk")}, 1});
  EXPECT_EQ(view.driveEntries.size(), 2u);
  EXPECT_EQ(view.SelectedDriveLetter(), 'f');
  EXPECT_EQ(view.Caption(kStatusLine), "Found FatX at Drive");

  drives.list = {{MakeDrive('c', disk), MakeDrive(0, console, "console disk")}, 1};  // f: out; the list's choice has no letter
  controller.DrivesChanged();
  EXPECT_EQ(view.driveEntries.size(), 1u);
  // Entry 1, the list's own choice, is not in the panel and f: is gone as well, so the remaining
  // lettered drive has to be selected.
  EXPECT_EQ(view.SelectedDriveLetter(), 'c');
}

// --- Stick writes and the dump ---------------------------------------------------

// Each write button takes its own capacity, and only onto a stick that
// capacity suits (its allocation table is the one the stick needs, and the
// layout fits on it); any other stick shows "File Error" and keeps its bytes.
TEST_F(Form1, EachWriteButtonWritesItsLayoutOnlyOntoAStickItSuits) {
  constexpr std::uint64_t MiB = 1 << 20;
  // Pointers to members let one loop press every button on every stick, so each of the seven
  // sticks is tried with its suitable button, if it has one, and with the unsuitable ones.
  const std::vector<std::pair<void (TForm1Controller::*)(), StickCapacity>> buttons{
      {&TForm1Controller::Button6Click, StickCapacity::Mb32},
      {&TForm1Controller::Button8Click, StickCapacity::Mb64},
      {&TForm1Controller::Button9Click, StickCapacity::Mb128},
      {&TForm1Controller::Button10Click, StickCapacity::Mb256},
  };
  // The real size, 64880640 bytes, is below 64 MiB (67108864), so suitability cannot mean an exact
  // size. The last stick has 65536 bytes, less than the 100000-byte image alone, so no layout fits
  // on it.
  const struct {
    const char* what;
    std::uint64_t stickBytes;
    std::size_t imageBytes;
    std::optional<StickCapacity> suits;
  } sticks[] = {
      {"32 MiB", 32 * MiB, 100000, StickCapacity::Mb32},
      {"64 MiB", 64 * MiB, 100000, StickCapacity::Mb64},
      {"a 64 MB stick's real size", 64880640, 100000, StickCapacity::Mb64},
      {"128 MiB", 128 * MiB, 100000, StickCapacity::Mb128},
      {"256 MiB", 256 * MiB, 100000, StickCapacity::Mb256},
      {"300 MiB: no layout suits", 300 * MiB, 100000, std::nullopt},
      {"shorter than the layout", 64 * 1024, 100000, std::nullopt},
  };
  const std::vector<std::uint8_t> image = FatxImage(100000);
  WriteFileBytes(dir.File("image.img"), image);
  for (const auto& stick : sticks) {
    for (const auto& [click, capacity] : buttons) {
      SCOPED_TRACE(std::string(stick.what) + ", " + std::to_string(Megabytes(capacity)) + " MB button");
      const std::string path = dir.File("stick");
      // The stick is built in three steps: a pattern over at most kStickBytes, the signature over
      // its first four bytes, then the full length. The pattern makes a stray write visible, which
      // a zero-filled file might hide.
      WriteFileBytes(path, PatternBytes(static_cast<std::size_t>(std::min<std::uint64_t>(stick.stickBytes, kStickBytes)), 3));
      std::vector<std::uint8_t> head = FatxImage(4);
      WriteRange(path, head);
      // Growing the file adds zeros without writing up to 300 MiB of pattern for every
      // combination.
      std::filesystem::resize_file(path, stick.stickBytes);
      FakeForm1View fresh;
      TForm1Controller form(fresh, drives, SystemAccess());
      drives.list = {{MakeDrive('f', path)}, 0};
      form.Showing();
      fresh.opens.push_back(dir.File("image.img"));
      form.Button1Click();
      // Taken after the probe and the opening but before the click, so any difference found later
      // comes from the write button.
      const std::vector<std::uint8_t> before = ReadRange(path, 0, kStickBytes);

      (form.*click)();
      std::vector<std::uint8_t> expected = before;
      // An empty optional equals no capacity, so the sticks marked std::nullopt expect a refusal
      // from all four buttons.
      const bool writes = stick.suits == capacity;
      if (writes) {
        const std::vector<std::uint8_t> layout = Expanded(image, GapSize(capacity));
        // The layout is laid over the old contents, so the comparison also checks that bytes
        // behind it are kept. std::copy does not grow the target: kStickBytes must be at least the
        // largest layout.
        std::copy(layout.begin(), layout.end(), expected.begin());
      }
      EXPECT_EQ(ReadRange(path, 0, kStickBytes), expected);
      EXPECT_EQ(std::filesystem::file_size(path), stick.stickBytes);
      EXPECT_EQ(fresh.Caption(kStatusLine), writes ? "Found FatX at Drive" : "File Error");  // success shows nothing
    }
  }
}

// The probe has already left its four signature bytes in the working image, so a check for an
// empty image would not be enough to refuse this write.
TEST_F(Form1, WriteBeforeOpeningAnImageIsRefusedAndWritesNothing) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  Show({{MakeDrive('f', stick)}, 0});
  const std::vector<std::uint8_t> before = ReadFileBytes(stick);
  controller.Button10Click();
  EXPECT_EQ(view.Caption(kStatusLine), "Open an image first");
  EXPECT_EQ(ReadFileBytes(stick), before);
}

TEST_F(Form1, StickGoneOrSwappedSinceTheProbeShowsFileErrorAndWritesNothing) {
  // The replacement stick carries the signature too, so looking for it again before writing would
  // not reveal the swap.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes{
      {"pulled out", [](const std::string& path) { std::filesystem::remove(path); }},
      {"another stick in its place",
       [](const std::string& path) {  // made while the old one exists, so it is another file
         WriteFileBytes(path + ".new", FatxImage(kStickBytes));
         std::filesystem::rename(path + ".new", path);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    FakeForm1View fresh;
    TForm1Controller form(fresh, drives, SystemAccess());
    const std::string stick = Stick("stick", FatxImage(0x2000));
    drives.list = {{MakeDrive('f', stick)}, 0};
    form.Showing();
    ASSERT_EQ(fresh.Caption(kStatusLine), "Found FatX at Drive");
    WriteFileBytes(dir.File("image.img"), PatternBytes(20000, 5));
    fresh.opens.push_back(dir.File("image.img"));
    form.Button1Click();

    // The change comes after the probe and the opening, leaving the write as the first step that
    // can notice it.
    change(stick);
    const bool exists = std::filesystem::exists(stick);
    const std::vector<std::uint8_t> before = exists ? ReadFileBytes(stick) : std::vector<std::uint8_t>{};
    form.Button6Click();  // the layout that suits the stick probed
    EXPECT_EQ(fresh.Caption(kStatusLine), "File Error");
    // Also checks that a refused write does not create a file where the stick was pulled out.
    EXPECT_EQ(std::filesystem::exists(stick), exists);
    if (exists) {
      EXPECT_EQ(ReadFileBytes(stick), before);
    }
  }
}

TEST_F(Form1, HiddenDumpCopiesTheFirstBytesOfTheDrive) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  Show({{MakeDrive('f', stick)}, 0});

  view.saves.push_back(dir.File("dump.bin"));
  controller.Button7Click();
  const std::vector<std::uint8_t> volume = ReadFileBytes(stick);
  // The whole output file is compared, so a dump longer or shorter than DumpSize fails as well.
  EXPECT_EQ(ReadFileBytes(dir.File("dump.bin")),
            std::vector<std::uint8_t>(volume.begin(), volume.begin() + DumpSize));
  EXPECT_EQ(view.Caption(kStatusLine), "Found FatX at Drive");

  // The folder does not exist, so the target cannot be created there; the dump's failure must
  // reach the status line.
  view.saves.push_back(dir.File("missing-folder/dump.bin"));
  controller.Button7Click();
  EXPECT_EQ(view.Caption(kStatusLine), "File Error");
  EXPECT_EQ(view.unexpectedDialogs, 0);
}

// --- "Rawconvert" --------------------------------------------------------------------

TEST_F(Form1, OpenedImageSavesForEachCapacity) {
  // No drive is shown in this test: converting an image works without any probe.
  const std::vector<std::uint8_t> image = OpenImage(40000);
  ASSERT_EQ(ImageBytes(), image);
  const std::vector<std::pair<void (TForm1Controller::*)(), StickCapacity>> saves{
      {&TForm1Controller::Button2Click, StickCapacity::Mb64},
      {&TForm1Controller::Button3Click, StickCapacity::Mb128},
      {&TForm1Controller::Button4Click, StickCapacity::Mb256},
  };
  for (const auto& [click, capacity] : saves) {
    SCOPED_TRACE(Megabytes(capacity));
    const std::string target = dir.File(std::to_string(Megabytes(capacity)) + ".img");
    view.saves.push_back(target);
    (controller.*click)();
    EXPECT_EQ(ReadFileBytes(target), Expanded(image, GapSize(capacity)));
    // If a save expanded the working image in place, the next capacity would start from an already
    // expanded one.
    EXPECT_EQ(ImageBytes(), image);  // saved again and again from the same image
  }
  EXPECT_EQ(view.Caption(kStatusLine), "Label1");  // success shows nothing
  EXPECT_EQ(view.unexpectedDialogs, 0);
}

TEST_F(Form1, SavingOverAnExistingFileReplacesItWithoutAQuestion) {
  const std::vector<std::uint8_t> image = OpenImage(40000);
  const std::string target = dir.File("old.img");
  WriteFileBytes(target, PatternBytes(200000, 9));  // longer than what replaces it
  view.saves.push_back(target);
  controller.Button2Click();
  // Comparing the whole file shows that no tail of the 200000 old bytes is left behind the new
  // layout.
  EXPECT_EQ(ReadFileBytes(target), Expanded(image, GapSize(StickCapacity::Mb64)));
}

TEST_F(Form1, CancellingADialogChangesNothing) {
  const std::vector<std::uint8_t> image = OpenImage(40000);
  // A known older message is set first, so a cancelled dialog that cleared or replaced the status
  // would be noticed.
  view.SetCaption(kStatusLine, "File Error");

  view.opens.push_back(std::nullopt);
  controller.Button1Click();
  for (auto click : {&TForm1Controller::Button2Click, &TForm1Controller::Button3Click,
                     &TForm1Controller::Button4Click, &TForm1Controller::Button7Click}) {
    // A queued std::nullopt is an expected "Cancel"; an empty queue would give the same answer but
    // raise unexpectedDialogs.
    view.saves.push_back(std::nullopt);
    (controller.*click)();
  }
  EXPECT_EQ(ImageBytes(), image);
  EXPECT_EQ(view.Caption(kStatusLine), "File Error");
  // The empty braces make a default-constructed directory_iterator, which is the end position, so
  // the distance is the number of entries in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // the source only
  EXPECT_EQ(view.unexpectedDialogs, 0);
}

TEST_F(Form1, UnwritableTargetShowsFileErrorWhichALaterSuccessKeeps) {
  const std::vector<std::uint8_t> image = OpenImage(40000);
  view.saves.push_back(dir.File("missing-folder/out.img"));
  controller.Button3Click();
  EXPECT_EQ(view.Caption(kStatusLine), "File Error");

  view.saves.push_back(dir.File("out.img"));
  controller.Button3Click();
  EXPECT_EQ(ReadFileBytes(dir.File("out.img")), Expanded(image, GapSize(StickCapacity::Mb128)));
  // A successful save does not touch the status line, so the earlier failure stays readable
  // although the second file was written.
  EXPECT_EQ(view.Caption(kStatusLine), "File Error");
}

TEST_F(Form1, SavingWithoutAnImageIsRefusedAndWritesNothing) {
  // The name is queued so that a save which wrongly went ahead would have a valid target, and the
  // check for the file would catch it.
  view.saves.push_back(dir.File("out.img"));
  controller.Button2Click();
  EXPECT_EQ(view.Caption(kStatusLine), "Open an image first");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.img")));

  // An image that cannot be read leaves the working image empty, silently.
  OpenImage(40000);
  // The refusal above left its message, so the caption is reset to make any new text from the
  // failed opening visible.
  view.SetCaption(kStatusLine, "Label1");
  view.opens.push_back(dir.File("no-such.img"));
  controller.Button1Click();
  // The failed opening drops the 40000 bytes opened before; the old image does not stay available
  // for saving.
  EXPECT_TRUE(controller.Image().IsEmpty());
  EXPECT_EQ(view.Caption(kStatusLine), "Label1");
  view.saves.push_back(dir.File("out.img"));
  controller.Button4Click();
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.img")));
}

// --- Start-up and the ways the window ends ---------------------------------------------

TEST_F(Form1, FirstShowingProbesBeforeTheDisclaimerAndLaterOnesOnlyShowIt) {
  const std::string disk = Stick("disk", PatternBytes(512));
  const std::string stick = Stick("stick", FatxImage(0x2000));
  std::string statusDuringDisclaimer;
  // The callback runs while the disclaimer would be open, so the status it records proves that the
  // probe came first.
  view.aboutBox = [&] { statusDuringDisclaimer = view.Caption(kStatusLine); };
  Show({{MakeDrive('c', disk), MakeDrive('f', stick)}, 1});

  EXPECT_EQ(view.driveEntries, (std::vector<std::string>{"c: drive", "f: drive"}));
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(statusDuringDisclaimer, "Found FatX at Drive");
  EXPECT_EQ(view.aboutBoxShows, 1);

  // Shown again (restored, say): the disclaimer again, the list and probe not.
  view.Choose(0);
  controller.Showing();
  EXPECT_EQ(view.aboutBoxShows, 2);
  EXPECT_EQ(view.selected, 0);
  EXPECT_EQ(view.Caption(kStatusLine), "NO FatX at Drive");
}

TEST_F(Form1, NoInTheDisclaimerEndsBeforeTheWindowIsDisplayed) {
  const std::string stick = Stick("stick", FatxImage(0x2000));
  // The window closes from inside Showing(), while the controller is still in the middle of its
  // first display, so Showing() has to cope with being closed when the disclaimer returns.
  view.aboutBox = [&] {
    EXPECT_EQ(controller.Image().ImageSize(), 4);  // the probe's bytes
    view.Close();                                   // what "NO" does
  };
  Show({{MakeDrive('f', stick)}, 0});
  EXPECT_TRUE(controller.Closed());
  EXPECT_TRUE(controller.Image().IsEmpty());

  controller.Showing();  // a closed window is never displayed, nor asks again
  EXPECT_EQ(view.aboutBoxShows, 1);
}

TEST_F(Form1, EachCloseCommandClosesTheWindowAndReleasesTheImage) {
  // The handlers as the description wires them: both "Close" buttons and "Exit".
  std::vector<std::string_view> handlers;
  for (const ControlDef& control : kForm1.controls) {
    if (control.caption == "Close") handlers.push_back(control.handler);
  }
  for (const MenuItemDef& item : kForm1.menu) {
    if (item.caption == "Exit") handlers.push_back(item.handler);
  }
  // Two buttons and one menu item are expected; without this check a changed caption would
  // silently shrink the loop below.
  ASSERT_EQ(handlers.size(), 3u);
  for (std::string_view handler : handlers) {
    SCOPED_TRACE(handler);
    FakeForm1View fresh;
    TForm1Controller form(fresh, drives, SystemAccess());
    fresh.controller = &form;
    WriteFileBytes(dir.File("image.img"), PatternBytes(10000));
    fresh.opens.push_back(dir.File("image.img"));
    form.Button1Click();
    // The image must be present before closing, or the emptiness check at the end would prove
    // nothing.
    ASSERT_FALSE(form.Image().IsEmpty());

    // The handler is run by its name, as the description gives it, and Invoke() returns true when
    // it knows that name.
    EXPECT_TRUE(form.Invoke(handler));
    EXPECT_EQ(fresh.closes, 1);
    EXPECT_TRUE(form.Closed());
    EXPECT_TRUE(form.Image().IsEmpty());
  }
}

TEST_F(Form1, InfoShowsTheDisclaimerAgain) {
  Show({});
  ASSERT_EQ(view.aboutBoxShows, 1);
  EXPECT_TRUE(controller.Invoke("Info1Click"));
  EXPECT_EQ(view.aboutBoxShows, 2);
  EXPECT_FALSE(controller.Closed());
}

TEST(Form1Handlers, EveryHandlerTheDescriptionNamesIsThere) {
  std::vector<std::string_view> handlers{kForm1.showHandler, kForm1.closeHandler};
  for (const ControlDef& control : kForm1.controls) {
    // Controls without a handler have an empty name in the description and are left out, since
    // there is nothing to invoke.
    if (!control.handler.empty()) handlers.push_back(control.handler);
  }
  for (const MenuItemDef& item : kForm1.menu) handlers.push_back(item.handler);
  for (std::string_view handler : handlers) {
    // Every handler gets a new view and controller, because some of them close the window and
    // would affect those run after them.
    FakeForm1View view;  // every dialog cancelled, no drives
    FixedDrives drives;
    TForm1Controller form(view, drives, SystemAccess());
    EXPECT_TRUE(form.Invoke(handler)) << handler;
  }
  FakeForm1View view;
  FixedDrives drives;
  TForm1Controller form(view, drives, SystemAccess());
  // The counter-check for the loop above: Invoke() must return false for a name it does not know,
  // otherwise the true results would mean nothing.
  EXPECT_FALSE(form.Invoke("Button11Click"));  // Button11 runs Button5Click; it has no handler of its own
}

}  // namespace
}  // namespace kallowen::ui::testing
