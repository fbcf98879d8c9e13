// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded (LD_PRELOAD) into a Qt Widgets program: the moment the window whose
// title is $KALLOWEN_BENCH_TITLE is first painted, the program ends with exit
// status 0, so the time it ran is its start-up to that window on the screen.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <unistd.h>

namespace {

class ShownWatcher : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(object);
      const char* title = std::getenv("KALLOWEN_BENCH_TITLE");
      if (widget != nullptr && widget->isWindow() && title != nullptr &&
          widget->windowTitle() == QString::fromUtf8(title)) {
        _exit(0);
      }
    }
    return false;
  }
};

void InstallWatcher() {
  static ShownWatcher watcher;
  QCoreApplication::instance()->installEventFilter(&watcher);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallWatcher)
