#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "volume/drive_list.h"

namespace kallowen::ui {

// What TForm1's controller asks of a toolkit's main window. Controls are
// named as in kForm1. The view hands its events to the controller:
// TForm1Controller::Invoke with the handler a row or menu item names, except
// the drive list, whose every choice goes to TForm1Controller::DriveChosen
// (which raises the change only for another letter); Showing before the
// window is displayed; FormClose (through Invoke) when it closes.
class TForm1View {
 public:
  virtual ~TForm1View() = default;

  // A label's text; a label that sizes itself takes the text's size.
  virtual void SetCaption(std::string_view control, std::string_view text) = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;

  // Shows the list's entries and selects list.initial (none when -1). Raises
  // no event: the controller runs the change itself.
  virtual void FillDriveList(const DriveList& list) = 0;
  // The first character of the drive list's text; 0 when nothing is selected.
  virtual char SelectedDriveLetter() const = 0;

  // OpenDialog1 and SaveDialog1: a path (UTF-8), or nothing when cancelled.
  virtual std::optional<std::string> AskOpenFileName() = 0;
  virtual std::optional<std::string> AskSaveFileName() = 0;

  // Runs the saves window modally for `drive` (none: no drive is chosen);
  // returns when it has closed.
  virtual void ShowSavesFormModal(const Drive* drive) = 0;
  // Runs the disclaimer modally; returns when it has closed (or the program is ending).
  virtual void ShowAboutBoxModal() = 0;
  // Closes the window. Its close event must reach TForm1Controller::FormClose.
  virtual void Close() = 0;
};

}  // namespace kallowen::ui
