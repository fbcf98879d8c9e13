// SPDX-License-Identifier: GPL-3.0-or-later
// What any main window of a desktop tool pays to start: a QMainWindow with a
// menu bar and one label, the second yardstick for the window's start-up.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Main window"));
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Quit"), &application, &QApplication::quit);
  window.setCentralWidget(new QLabel(QStringLiteral("A memory unit"), &window));
  window.resize(640, 480);
  window.show();
  return application.exec();
}
