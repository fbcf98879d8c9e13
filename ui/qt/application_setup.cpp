#include "ui/qt/application_setup.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "volume/disk_service_opener.h"

namespace kallowen::ui {

void PrepareApplication() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("Kallowen"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kallowen.png")));  // every window's title bar
  // A stick whose device node the user has no right to is opened through the
  // system's disk service; the desktop's agent may ask for a password on the
  // user's own actions (the start-up probe turns asking off for itself).
  SetVolumeOpener(&DiskServiceOpener());
  SetMayAskForPassword(true);
}

}  // namespace kallowen::ui
