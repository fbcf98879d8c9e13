#include "ui/qt/saves_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/forms/saves_form_description.h"
#include "ui/qt/form_builder.h"

namespace kallowen::ui {
namespace {

const QString kZipFilter = QStringLiteral("ZIP archives (*.zip);;All files (*)");

}  // namespace

QString QtSavesDialogs::StartFolder() const {
  return !folder_.isEmpty() && QDir(folder_).exists() ? folder_ : QDir::homePath();
}

std::optional<std::string> QtSavesDialogs::Chosen(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;  // cancelled
  folder_ = QFileInfo(chosen).absolutePath();  // a chosen folder's too: it shows among its neighbours
  return QFile::encodeName(chosen).toStdString();
}

std::optional<std::string> QtSavesDialogs::ImageFileName(QWidget* parent) {
  return Chosen(QFileDialog::getOpenFileName(parent, {}, StartFolder()));
}

std::optional<std::string> QtSavesDialogs::ImportSource(QWidget* parent) {
  QMessageBox which(QMessageBox::Question, ToQString(kSavesForm.caption),
                    QStringLiteral("Import saves from a ZIP archive or from a folder?"), QMessageBox::Cancel, parent);
  QPushButton* zip = which.addButton(QStringLiteral("ZIP archive…"), QMessageBox::AcceptRole);
  QPushButton* folder = which.addButton(QStringLiteral("Folder…"), QMessageBox::AcceptRole);
  which.setDefaultButton(zip);
  which.exec();
  if (which.clickedButton() == zip) return Chosen(QFileDialog::getOpenFileName(parent, {}, StartFolder(), kZipFilter));
  if (which.clickedButton() == folder) return Chosen(QFileDialog::getExistingDirectory(parent, {}, StartFolder()));
  return std::nullopt;
}

std::optional<std::string> QtSavesDialogs::ExportFileName(QWidget* parent, std::string_view suggested) {
  const QString first = QDir(StartFolder()).filePath(ToQString(suggested));
  return Chosen(QFileDialog::getSaveFileName(parent, {}, first, kZipFilter));
}

std::optional<std::string> QtSavesDialogs::NewImageFileName(QWidget* parent, std::string_view suggested) {
  const QString first = QDir(StartFolder()).filePath(ToQString(suggested));
  return Chosen(QFileDialog::getSaveFileName(parent, {}, first, QStringLiteral("Memory-unit images (*.img *.bin);;All files (*)"),
                                             nullptr, QFileDialog::DontConfirmOverwrite));
}

bool QtSavesDialogs::Confirm(QWidget* parent, std::string_view question) {
  return QMessageBox::question(parent, ToQString(kSavesForm.caption), ToQString(question),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtSavesDialogs::Failure(QWidget* parent, std::string_view sentence) {
  QMessageBox::warning(parent, ToQString(kSavesForm.caption), ToQString(sentence));
}

}  // namespace kallowen::ui
