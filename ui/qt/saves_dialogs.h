#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace kallowen::ui {

// The saves window's questions to the user: its file dialogs (a path, or
// nothing when cancelled), a Yes/No question and a failure's message. Tests
// answer them without a window.
class SavesDialogs {
 public:
  virtual ~SavesDialogs() = default;
  virtual std::optional<std::string> ImageFileName(QWidget* parent) = 0;
  // What to import: a ZIP, a game folder's TitleMeta.xbx or a save's
  // SaveMeta.xbx (standing for its folder), or a folder; one picker, nothing asked before it.
  virtual std::optional<std::string> ImportSource(QWidget* parent) = 0;
  virtual std::optional<std::string> ExportFileName(QWidget* parent, std::string_view suggested) = 0;
  // A new image file; one there already is not asked about (New image… refuses it).
  virtual std::optional<std::string> NewImageFileName(QWidget* parent, std::string_view suggested) = 0;
  virtual bool Confirm(QWidget* parent, std::string_view question) = 0;
  virtual void Failure(QWidget* parent, std::string_view sentence) = 0;
};

// Import…'s picker: Qt's own file dialog picking a folder, which shows the
// ZIPs and the game and save folders' TitleMeta.xbx and SaveMeta.xbx too and
// takes one of them as well; nothing chosen within a folder takes the folder.
class ImportPicker final : public QFileDialog {
 public:
  ImportPicker(QWidget* parent, const QString& start);
  // The file or folder taken; empty before it was accepted.
  const QString& Picked() const { return picked_; }
  void accept() override;

 private:
  QString picked_;
};

// The toolkit's own dialogs and message boxes. Import… has one picker for a
// ZIP, a game's or a save's folder and a plain folder (ImportPicker). The file
// dialogs start in the folder of what was last chosen in one of them, else in
// the user's home, never in the program's working folder.
class QtSavesDialogs final : public SavesDialogs {
 public:
  std::optional<std::string> ImageFileName(QWidget* parent) override;
  std::optional<std::string> ImportSource(QWidget* parent) override;
  std::optional<std::string> ExportFileName(QWidget* parent, std::string_view suggested) override;
  std::optional<std::string> NewImageFileName(QWidget* parent, std::string_view suggested) override;
  bool Confirm(QWidget* parent, std::string_view question) override;
  void Failure(QWidget* parent, std::string_view sentence) override;

 private:
  QString StartFolder() const;
  // `chosen` as a path, its folder remembered; nothing when cancelled.
  std::optional<std::string> Chosen(const QString& chosen);

  QString folder_;
};

}  // namespace kallowen::ui
