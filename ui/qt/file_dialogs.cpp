#include "ui/qt/file_dialogs.h"

#include <QFile>
#include <QFileDialog>

namespace kallowen::ui {
namespace {

std::optional<std::string> ToPath(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;  // cancelled
  return QFile::encodeName(chosen).toStdString();
}

}  // namespace

std::optional<std::string> QtFileDialogs::OpenFileName(QWidget* parent) {
  return ToPath(QFileDialog::getOpenFileName(parent));
}

std::optional<std::string> QtFileDialogs::SaveFileName(QWidget* parent) {
  return ToPath(QFileDialog::getSaveFileName(parent, QString(), QString(), QString(), nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

}  // namespace kallowen::ui
