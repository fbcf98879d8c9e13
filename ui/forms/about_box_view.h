#pragma once

#include <string_view>

namespace kallowen::ui {

// What TAboutBox's controller asks of a toolkit's disclaimer dialog.
class TAboutBoxView {
 public:
  virtual ~TAboutBoxView() = default;
  virtual void SetVisible(std::string_view control, bool visible) = 0;
  // Closes the main window, which ends the program and the modal dialog with it.
  virtual void CloseMainWindow() = 0;
};

}  // namespace kallowen::ui
