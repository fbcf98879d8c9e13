#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/forms/saves_form_controller.h"
#include "ui/forms/saves_form_view.h"
#include "ui/qt/form_builder.h"

class QIcon;
class QThread;
class QTreeWidget;

namespace kallowen::ui {

class SavesDialogs;

// The saves window in Qt, built from kSavesForm and driven by
// TSavesFormController. The engine's work runs on a thread of its own; the
// window keeps answering and shows its progress in the line under the list.
// Several lines may be selected at once (Ctrl- and Shift-clicks, Ctrl+A).
// A ZIP or folder dropped onto the list is imported; the Delete key on the
// list deletes, asking first; a click on a column's header sorts by it. Each
// game and save shows its picture, or a placeholder, beside its name. The
// drive list above the tree offers the removable drives and the image opened.
// The window cannot be closed while work runs.
class TSavesForm final : public QDialog, public TSavesFormView {
  Q_OBJECT

 public:
  // On `target` alone.
  TSavesForm(QWidget* parent, SavesSource& source, SavesDialogs& dialogs, std::optional<SavesTarget> target);
  // On the removable drives `drives` offers, `chosen` (the main window's) where it is one.
  TSavesForm(QWidget* parent, SavesSource& source, SavesDialogs& dialogs, DriveSource& drives,
             std::optional<SavesTarget> chosen);
  ~TSavesForm() override;

  TSavesFormController& Controller() { return controller_; }

  // A control by its name in kSavesForm.
  template <typename Control>
  Control* Get(std::string_view name) const {
    return findChild<Control*>(ToQString(name));
  }

  void setVisible(bool visible) override;
  void reject() override;

  // TSavesFormView
  void SetCaption(std::string_view control, std::string_view text) override;
  void SetTitle(std::string_view text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void FillDrives(const std::vector<std::string>& entries, int selected) override;
  int SelectedDrive() const override;
  void FillTree(const std::vector<TreeItem>& items) override;
  std::vector<TreePlace> SelectedItems() const override;
  void SelectItems(const std::vector<TreePlace>& places) override;
  void ShowSortColumn(int column, bool descending) override;
  std::optional<std::string> AskImageFileName() override;
  std::optional<std::string> AskImportSource() override;
  std::optional<std::string> AskExportFileName(std::string_view suggested) override;
  // A menu popped up under "Copy to…".
  std::optional<int> AskCopyTarget(const std::vector<std::string>& entries) override;
  // A menu popped up under "New image…", its first entry active.
  std::optional<int> AskImageSize(const std::vector<std::string>& entries) override;
  std::optional<std::string> AskNewImageFileName(std::string_view suggested) override;
  bool Confirm(std::string_view question) override;
  void ShowFailure(std::string_view sentence) override;
  void RunInBackground(std::function<void(const Report& report)> work, Report progress,
                       std::function<void()> finished) override;
  void Close() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ConnectEvents();
  QTreeWidget* Tree() const;
  QIcon PictureIcon(const RgbaImage& picture) const;
  // A menu of `entries` under `button`, named `name`; the index chosen.
  std::optional<int> AskMenu(std::string_view button, const QString& name, const std::vector<std::string>& entries,
                             bool firstActive);
  // The controls where kSavesForm's anchors put them in the window's size now.
  void PlaceControls();

  SavesDialogs& dialogs_;
  TSavesFormController controller_;
  std::unique_ptr<BuiltControls> controls_;
  QThread* worker_ = nullptr;
  bool everShown_ = false;
};

}  // namespace kallowen::ui
