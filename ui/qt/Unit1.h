#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "ui/forms/form1_controller.h"
#include "ui/forms/form1_view.h"
#include "ui/qt/form_builder.h"

class QMenuBar;

namespace kallowen::ui {

class DriveSource;
class FileDialogs;
class TAboutBox;

// The main window in Qt: the widgets built from kForm1, each event handed to
// TForm1Controller, which does the work and tells the window what to show,
// opening drives through `context` (the window's, ui/qt/application_setup.h).
class TForm1 final : public QMainWindow, public TForm1View {
  Q_OBJECT

 public:
  TForm1(DriveSource& drives, FileDialogs& dialogs, const AccessContext& context, QWidget* parent = nullptr);
  ~TForm1() override;

  // The disclaimer that FormShow and Info1Click open; none, and they open nothing.
  void SetAboutBox(TAboutBox* aboutBox) { AboutBox = aboutBox; }
  // What "Saves" runs: the saves window, modal to `parent`, for `drive` (none:
  // no drive chosen). None, and the menu offers no "Saves".
  using SavesWindow = std::function<void(QWidget* parent, const Drive* drive)>;
  void SetSavesWindow(SavesWindow savesWindow);

  TForm1Controller& Controller() { return controller_; }
  const WorkingImage& Image() const { return controller_.Image(); }
  std::uint64_t DiskSize() const { return controller_.DiskSize(); }

  // A control by its name in kForm1 (a menu command is a QAction).
  template <typename Control>
  Control* Get(std::string_view name) const {
    return findChild<Control*>(ToQString(name));
  }
  QWidget* Client() const { return client_; }  // the client area below the menu bar

  void setVisible(bool visible) override;

  // TForm1View
  void SetCaption(std::string_view control, std::string_view text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void FillDriveList(const DriveList& list) override;
  char SelectedDriveLetter() const override;
  std::optional<std::string> AskOpenFileName() override;
  std::optional<std::string> AskSaveFileName() override;
  void ShowAboutBoxModal() override;
  void ShowSavesFormModal(const Drive* drive) override;
  void Close() override;

 signals:
  // The window has closed; the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConnectEvents();

  FileDialogs& dialogs_;
  TForm1Controller controller_;
  TAboutBox* AboutBox = nullptr;
  SavesWindow savesWindow_;
  QWidget* client_;
  QMenuBar* menu_;
  std::unique_ptr<BuiltControls> controls_;
  bool everShown_ = false;
};

}  // namespace kallowen::ui
