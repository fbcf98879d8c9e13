#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kallowen::ui {

// The disclaimer the user must agree to before using the main window. "AGREE"
// appears only at the first tick of Timer1, five seconds after the dialog was
// created; "NO" closes the main window and so ends the program. There is no
// way to cancel: Esc does nothing and a close from the window manager counts
// as "NO".
class TAboutBox final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 320;
  static constexpr int kClientHeight = 255;
  static constexpr int kAgreeDelayMs = 5000;

  // `mainWindow` is the window that "NO" closes.
  explicit TAboutBox(QWidget* mainWindow);

  void setVisible(bool visible) override;

  QPushButton* OKButton;  // "AGREE"
  QPlainTextEdit* Memo1;
  QPushButton* Button1;   // "NO"
  QTimer* Timer1;

 public slots:
  void Timer1Timer();
  void Button1Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* mainWindow_;
};

}  // namespace kallowen::ui
