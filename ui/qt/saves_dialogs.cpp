#include "ui/qt/saves_dialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "ui/forms/saves_form_description.h"
#include "ui/qt/form_builder.h"

namespace kallowen::ui {
namespace {

const QString kZipFilter = QStringLiteral("ZIP archives (*.zip);;All files (*)");

}  // namespace

QString QtSavesDialogs::StartFolder() const {
  // Checked at each call, since the remembered folder may have gone in the meantime, for instance
  // with an unplugged stick.
  return !folder_.isEmpty() && QDir(folder_).exists() ? folder_ : QDir::homePath();
}

std::optional<std::string> QtSavesDialogs::Chosen(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;  // cancelled
  // Choosing /a/saves/x.zip remembers /a/saves; choosing the folder /a/saves remembers /a.
  folder_ = QFileInfo(chosen).absolutePath();  // a chosen folder's too: it shows among its neighbours
  return QFile::encodeName(chosen).toStdString();
}

std::optional<std::string> QtSavesDialogs::ImageFileName(QWidget* parent) {
  return Chosen(QFileDialog::getOpenFileName(parent, {}, StartFolder()));
}

std::optional<std::string> QtSavesDialogs::ImportSource(QWidget* parent) {
  ImportPicker picker(parent, StartFolder());
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return Chosen(picker.Picked());
}

ImportPicker::ImportPicker(QWidget* parent, const QString& start)
    : QFileDialog(parent, QStringLiteral("Import saves: a ZIP, a game's or save's folder, or a folder"), start) {
  // Qt's own dialog: a system one cannot take a file and a folder in one.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::Directory);
  setNameFilters({QStringLiteral("Save archives and game folders (*.zip TitleMeta.xbx SaveMeta.xbx)"),
                  QStringLiteral("All files (*)")});
  setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
  setLabelText(QFileDialog::FileName, QStringLiteral("Name:"));
  // The folder mode disables its button for a file: a file this picker takes enables it again.
  auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (name == nullptr || buttons == nullptr) return;
  const auto takeFiles = [this, buttons] {
    QPushButton* take = buttons->button(QDialogButtonBox::Open);
    const QStringList chosen = selectedFiles();
    if (take != nullptr && !chosen.isEmpty() && QFileInfo(chosen.front()).isFile()) take->setEnabled(true);
  };
  connect(name, &QLineEdit::textChanged, this, takeFiles);
  connect(this, &QFileDialog::currentChanged, this, takeFiles);
}

void ImportPicker::accept() {
  const QStringList chosen = selectedFiles();
  // A file (a ZIP, or a folder's TitleMeta.xbx or SaveMeta.xbx) is taken as
  // it is; the folder mode would only open it. The name typed (or selected)
  // counts before the list's selection, which the folder's listing, still
  // loading, may not show yet.
  if (const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name != nullptr && !name->text().isEmpty()) {
    const QFileInfo typed(directory(), name->text());
    if (typed.isFile()) {
      picked_ = typed.absoluteFilePath();
      QDialog::accept();
      return;
    }
  }
  if (!chosen.isEmpty() && QFileInfo(chosen.front()).isFile()) {
    picked_ = chosen.front();
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
  if (result() == QDialog::Accepted && !chosen.isEmpty()) picked_ = chosen.front();
}

std::optional<std::string> QtSavesDialogs::ExportFileName(QWidget* parent, std::string_view suggested) {
  const QString first = QDir(StartFolder()).filePath(ToQString(suggested));
  // Without DontConfirmOverwrite, the dialog itself asks before accepting an existing file.
  return Chosen(QFileDialog::getSaveFileName(parent, {}, first, kZipFilter));
}

std::optional<std::string> QtSavesDialogs::NewImageFileName(QWidget* parent, std::string_view suggested) {
  const QString first = QDir(StartFolder()).filePath(ToQString(suggested));
  return Chosen(QFileDialog::getSaveFileName(parent, {}, first, QStringLiteral("Memory-unit images (*.img *.bin);;All files (*)"),
                                             nullptr, QFileDialog::DontConfirmOverwrite));
}

bool QtSavesDialogs::Confirm(QWidget* parent, std::string_view question) {
  // No is the default button, so Enter alone doesn't confirm; anything but Yes counts as refusal.
  return QMessageBox::question(parent, ToQString(kSavesForm.caption), ToQString(question),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtSavesDialogs::Failure(QWidget* parent, std::string_view sentence) {
  QMessageBox::warning(parent, ToQString(kSavesForm.caption), ToQString(sentence));
}

}  // namespace kallowen::ui
