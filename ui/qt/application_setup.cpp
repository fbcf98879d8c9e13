#include "ui/qt/application_setup.h"

#include <QApplication>
#include <QStyleFactory>

namespace kallowen::ui {

void PrepareApplication() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Kallowen"));
}

}  // namespace kallowen::ui
