// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the windows into PNG files for the README: the main window on both
// pages, the disclaimer and the saves window. The drives are stand-ins made here: a hard disk
// without FATX and a 32 MB FATX stick, on a loop device where one can be had.
// Usage: kallowen_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/forms/fake_saves.h"
#include "tests/ui/qt/ui_fixtures.h"
#include "text/format_size.h"
#include "ui/forms/saves_target.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/Unit3.h"
#include "ui/qt/application_setup.h"
#include "ui/qt/saves_dialogs.h"

namespace {

using kallowen::Drive;
using kallowen::ui::TAboutBox;
using kallowen::ui::TForm1;
namespace fixtures = kallowen::ui::testing;
namespace support = kallowen::testing;

bool Save(QWidget& window, const QDir& folder, const char* name) {
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "%s was never exposed\n", name);
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

Drive StandIn(char letter, const std::string& volumePath, const std::string& name, std::uint64_t bytes,
              const std::string& model) {
  Drive drive = fixtures::MakeDrive(letter, volumePath, name);
  drive.sizeBytes = bytes;
  drive.text = std::string(1, letter) + ": " + name + "  " + kallowen::FormatSize(bytes) + "  " + model;
  return drive;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  support::TempDir scratch;
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {  // Qt wants a private one
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
  }
  QApplication application(argc, argv);
  kallowen::ui::PrepareApplication();
  const QDir folder(QString::fromLocal8Bit(argv[1]));

  constexpr std::uint64_t kStickBytes = 32u << 20;
  support::WriteFileBytes(scratch.File("disk"), support::PatternBytes(4096));
  support::WriteFileBytes(scratch.File("stick"), support::FatxImage(0x2000));
  std::filesystem::resize_file(scratch.File("stick"), kStickBytes);
  std::string whyNot;
  const auto loop = support::LoopDevice::Attach(scratch.File("stick"), whyNot);
  const std::string stickPath = loop ? loop->path() : scratch.File("stick");
  const std::string stickName = loop ? stickPath.substr(stickPath.rfind('/') + 1) : "stick.img";

  fixtures::FixedDrives drives;
  drives.list = {{StandIn('c', scratch.File("disk"), "sda", 256ull << 30, "Samsung SSD 870 EVO"),
                  StandIn('f', stickPath, stickName, kStickBytes, "SanDisk Cruzer Blade")},
                 1};
  fixtures::ScriptedDialogs dialogs;
  TForm1 form(drives, dialogs, kallowen::SystemAccess());  // no disclaimer attached: it is drawn on its own
  form.SetSavesWindow([](QWidget*, const Drive*) {});  // "Saves" in the menu, as the program has it
  form.show();
  bool ok = Save(form, folder, "window-flash-write.png");
  form.Get<QTabWidget>("PageControl1")->setCurrentWidget(form.Get<QWidget>("TabSheet1"));
  ok = Save(form, folder, "window-rawconvert.png") && ok;

  TAboutBox box(&form);
  box.Controller().Timer1Timer();  // as it looks after five seconds
  box.show();
  ok = Save(box, folder, "disclaimer.png") && ok;

  fixtures::FakeSavesSource unit;
  unit.listing = fixtures::ThreeGames();
  fixtures::ScriptedSavesDialogs savesDialogs;
  kallowen::ui::TSavesForm saves(&form, unit, savesDialogs,
                                 kallowen::ui::DriveTarget(drives.list.drives[1]));
  saves.show();
  if (!QTest::qWaitFor([&] { return !saves.Controller().Busy(); }, 10000)) std::fprintf(stderr, "saves: still busy\n");
  auto* tree = saves.Get<QTreeWidget>("TreeView1");
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  ok = Save(saves, folder, "window-saves.png") && ok;

  // A unit an interrupted copy left clusters on, in a window made larger: Repair… offered.
  fixtures::FakeSavesSource lost;
  lost.listing = fixtures::ThreeGames();
  lost.listing.consistent = false;
  lost.listing.problems = 1;
  lost.listing.lostOnly = true;
  kallowen::ui::TSavesForm repair(&form, lost, savesDialogs, kallowen::ui::DriveTarget(drives.list.drives[1]));
  repair.show();
  repair.resize(640, 400);
  if (!QTest::qWaitFor([&] { return !repair.Controller().Busy(); }, 10000)) std::fprintf(stderr, "repair: still busy\n");
  QCoreApplication::processEvents();
  ok = Save(repair, folder, "window-saves-repair.png") && ok;

  // A console disk's E: after an import that brought title data: the line says where it went.
  fixtures::FakeSavesSource disk;
  disk.listing = fixtures::ThreeGames();
  disk.listing.partition = 'E';
  disk.listing.freeBytes = 4800ull << 20;
  kallowen::ui::SavesResult imported;
  imported.changed = true;
  imported.added = {{"4d530004", "a1b2c3d4e5f6"}};
  imported.titleDataFiles = 3;
  disk.next = {imported};
  kallowen::ui::TSavesForm onDisk(&form, disk, savesDialogs, kallowen::ui::ImageFileTarget("xbox_hdd.img"));
  onDisk.show();
  onDisk.resize(760, 400);
  if (!QTest::qWaitFor([&] { return !onDisk.Controller().Busy(); }, 10000)) std::fprintf(stderr, "disk: still busy\n");
  savesDialogs.imports.push_back("/home/me/saves/racing-game");
  onDisk.Get<QPushButton>("Button2")->click();
  if (!QTest::qWaitFor([&] { return !onDisk.Controller().Busy(); }, 10000)) std::fprintf(stderr, "disk: still busy\n");
  QCoreApplication::processEvents();
  ok = Save(onDisk, folder, "window-saves-disk.png") && ok;

  // Import…'s one picker: ZIPs, game and save folders, and folders, in one dialog.
  const std::filesystem::path shared = scratch.path() / "saves";
  std::filesystem::create_directories(shared / "4d530004" / "a1b2c3d4e5f6");
  std::filesystem::create_directories(shared / "backup-2026" / "UDATA");
  support::WriteFileBytes((shared / "metal-arms.zip").string(), std::vector<std::uint8_t>(22, 0));
  support::WriteFileBytes((shared / "notes.txt").string(), std::vector<std::uint8_t>(4, 'n'));
  kallowen::ui::ImportPicker picker(&saves, QString::fromStdString(shared.string()));
  picker.resize(640, 400);
  picker.show();
  picker.selectFile(QStringLiteral("metal-arms.zip"));
  QTest::qWait(200);  // the folder is listed in the background
  ok = Save(picker, folder, "window-saves-import.png") && ok;
  return ok ? 0 : 1;
}
