/*
 * Runs Qt's static open and save dialogs and passes both answers through one helper, so either
 * dialog starts where the last choice was made.
 */
#include "ui/qt/file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace kallowen::ui {

const char* const QtFileDialogs::kFilters = "Memory units and disks (*.img *.raw *.bin *.qcow2);;All files (*)";

std::optional<std::string> QtFileDialogs::Remember(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;  // cancelled
  // Choosing /a/b.img leaves /a here for the next dialog; a cancelled dialog has already returned
  // and keeps the earlier folder.
  folder_ = QFileInfo(chosen).absolutePath();
  return QFile::encodeName(chosen).toStdString();
}

std::optional<std::string> QtFileDialogs::OpenFileName(QWidget* parent) {
  return Remember(QFileDialog::getOpenFileName(parent, QString(), folder_, kFilters));
}

std::optional<std::string> QtFileDialogs::SaveFileName(QWidget* parent) {
  return Remember(QFileDialog::getSaveFileName(parent, QString(), folder_, kFilters, nullptr,
                                               QFileDialog::DontConfirmOverwrite));
}

}  // namespace kallowen::ui
