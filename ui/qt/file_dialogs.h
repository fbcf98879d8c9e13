#pragma once

#include <optional>
#include <string>

#include <QString>

class QWidget;

namespace kallowen::ui {

// OpenDialog1 and SaveDialog1: each asks for one path, or nothing when the
// user cancels. Tests answer them without a window.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::string> OpenFileName(QWidget* parent) = 0;
  virtual std::optional<std::string> SaveFileName(QWidget* parent) = 0;
};

// The toolkit's own dialogs: memory-unit and disk images (*.img *.raw
// *.bin, raw; *.qcow2) or all files, opening in
// the folder of the last path chosen in either; no title of ours, no default
// extension, and no question before an existing file is replaced.
class QtFileDialogs final : public FileDialogs {
 public:
  std::optional<std::string> OpenFileName(QWidget* parent) override;
  std::optional<std::string> SaveFileName(QWidget* parent) override;

  static const char* const kFilters;  // as QFileDialog takes them

 private:
  std::optional<std::string> Remember(const QString& chosen);
  QString folder_;  // empty: the toolkit's choice
};

}  // namespace kallowen::ui
