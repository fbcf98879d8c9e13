#include "ui/qt/saves_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/forms/saves_form_description.h"
#include "ui/qt/form_builder.h"

namespace kallowen::ui {
namespace {

const QString kZipFilter = QStringLiteral("ZIP archives (*.zip);;All files (*)");

std::optional<std::string> ToPath(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;  // cancelled
  return QFile::encodeName(chosen).toStdString();
}

}  // namespace

std::optional<std::string> QtSavesDialogs::ImageFileName(QWidget* parent) {
  return ToPath(QFileDialog::getOpenFileName(parent));
}

std::optional<std::string> QtSavesDialogs::ImportSource(QWidget* parent) {
  QMessageBox which(QMessageBox::Question, ToQString(kSavesForm.caption),
                    QStringLiteral("Import saves from a ZIP archive or from a folder?"), QMessageBox::Cancel, parent);
  QPushButton* zip = which.addButton(QStringLiteral("ZIP archive…"), QMessageBox::AcceptRole);
  QPushButton* folder = which.addButton(QStringLiteral("Folder…"), QMessageBox::AcceptRole);
  which.setDefaultButton(zip);
  which.exec();
  if (which.clickedButton() == zip) return ToPath(QFileDialog::getOpenFileName(parent, {}, {}, kZipFilter));
  if (which.clickedButton() == folder) return ToPath(QFileDialog::getExistingDirectory(parent));
  return std::nullopt;
}

std::optional<std::string> QtSavesDialogs::ExportFileName(QWidget* parent, std::string_view suggested) {
  return ToPath(QFileDialog::getSaveFileName(parent, {}, ToQString(suggested), kZipFilter));
}

bool QtSavesDialogs::Confirm(QWidget* parent, std::string_view question) {
  return QMessageBox::question(parent, ToQString(kSavesForm.caption), ToQString(question),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtSavesDialogs::Failure(QWidget* parent, std::string_view sentence) {
  QMessageBox::warning(parent, ToQString(kSavesForm.caption), ToQString(sentence));
}

}  // namespace kallowen::ui
