// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets program does to put a window on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.resize(320, 255);
  window.show();
  return application.exec();
}
