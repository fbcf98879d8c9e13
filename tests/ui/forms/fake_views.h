#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/about_box_view.h"
#include "ui/forms/drive_source.h"
#include "ui/forms/form1_controller.h"
#include "ui/forms/form1_view.h"

namespace kallowen::ui::testing {

// Drives the test decides on: files standing in for sticks and disks.
class FixedDrives final : public DriveSource {
 public:
  DriveList list;
  DriveList List() override { return list; }
};

// A drive-list entry for `letter` whose volume is `volumePath`.
Drive MakeDrive(char letter, const std::string& volumePath, const std::string& label = "drive");

// A main window without a toolkit: it keeps what the controller set, answers
// the file dialogs from queues (an empty queue answers "Cancel" and counts as
// unexpected) and runs `aboutBox` where the disclaimer would be shown.
class FakeForm1View final : public TForm1View {
 public:
  std::map<std::string, std::string, std::less<>> captions;
  std::map<std::string, bool, std::less<>> enabled;
  std::vector<std::string> driveEntries;
  int selected = -1;
  std::deque<std::optional<std::string>> opens;
  std::deque<std::optional<std::string>> saves;
  int unexpectedDialogs = 0;
  int aboutBoxShows = 0;
  std::function<void()> aboutBox;
  int closes = 0;
  std::vector<std::string> savesFormDrives;  // each opening of the saves window: its drive's volume path, or ""
  TForm1Controller* controller = nullptr;  // what the close event reaches

  void SetCaption(std::string_view control, std::string_view text) override;
  void SetEnabled(std::string_view control, bool on) override { enabled[std::string(control)] = on; }
  void FillDriveList(const DriveList& list) override;
  char SelectedDriveLetter() const override;
  std::optional<std::string> AskOpenFileName() override { return Next(opens); }
  std::optional<std::string> AskSaveFileName() override { return Next(saves); }
  void ShowAboutBoxModal() override;
  void ShowSavesFormModal(const Drive* drive) override {
    savesFormDrives.push_back(drive != nullptr ? drive->volumePath : std::string());
  }
  void Close() override;

  // The user picks entry `index` of the drive list.
  void Choose(int index);
  std::string Caption(std::string_view control) const;

 private:
  std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers);
};

class FakeAboutBoxView final : public TAboutBoxView {
 public:
  std::map<std::string, bool, std::less<>> visible;
  int mainWindowCloses = 0;
  void SetVisible(std::string_view control, bool on) override { visible[std::string(control)] = on; }
  void CloseMainWindow() override { ++mainWindowCloses; }
};

}  // namespace kallowen::ui::testing
