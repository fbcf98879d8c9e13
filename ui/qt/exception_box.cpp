/*
 * Recovers the text of the exception being handled and reports it in a modal box or on standard
 * error.
 */
#include "ui/qt/exception_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace kallowen::ui {
namespace {

QString MessageOfCurrentException() {
  try {
    // Rethrowing recovers the exception's type; with none being handled, this would end in
    // std::terminate.
    throw;
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  } catch (...) {
    return {};
  }
}

}  // namespace

void HandleException() {
  const QString message = MessageOfCurrentException();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "Kallowen: exception: %s\n", message.toLocal8Bit().constData());
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Kallowen"), message);
}

}  // namespace kallowen::ui
