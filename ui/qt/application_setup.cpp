/*
 * Changes application-wide Qt settings through static QApplication calls.
 */
#include "ui/qt/application_setup.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

namespace kallowen::ui {

void PrepareApplication() {
  // The style is null when Qt has no Fusion, and the default stays; setStyle takes ownership.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Kallowen"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kallowen.png")));  // every window's title bar
}

}  // namespace kallowen::ui
