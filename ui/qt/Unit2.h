#pragma once

#include <QDialog>
#include <memory>
#include <string_view>

#include "ui/forms/about_box_controller.h"
#include "ui/forms/about_box_view.h"
#include "ui/qt/form_builder.h"

namespace kallowen::ui {

// The disclaimer in Qt, built from kAboutBox and driven by TAboutBoxController.
// "AGREE" appears only at the first tick of Timer1, which counts from the
// dialog's creation; "NO" closes the main window and so ends the program.
// There is no way to cancel: Esc does nothing and a close from the window
// manager counts as "NO".
class TAboutBox final : public QDialog, public TAboutBoxView {
  Q_OBJECT

 public:
  // `mainWindow` is the window that "NO" closes. `agreeDelayMs` replaces
  // Timer1's interval where not 0 (the form's is 5000 ms).
  explicit TAboutBox(QWidget* mainWindow, int agreeDelayMs = 0);
  ~TAboutBox() override;

  TAboutBoxController& Controller() { return controller_; }

  // A control by its name in kAboutBox (Timer1 is a QTimer).
  template <typename Control>
  Control* Get(std::string_view name) const {
    return findChild<Control*>(ToQString(name));
  }

  void setVisible(bool visible) override;

  // TAboutBoxView
  void SetVisible(std::string_view control, bool visible) override;
  void CloseMainWindow() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TAboutBoxController controller_;
  QWidget* mainWindow_;
  std::unique_ptr<BuiltControls> controls_;
};

}  // namespace kallowen::ui
