#include "ui/qt/start_up.h"

#include <QApplication>
#include <QTimer>

#include "ui/forms/saves_target.h"
#include "ui/forms/volume_saves_source.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/Unit3.h"
#include "ui/qt/saves_dialogs.h"
#include "ui/qt/exception_box.h"
#include "volume/drive_watch.h"

namespace kallowen::ui {

void RunForms(DriveSource& drives, FileDialogs& dialogs, const AccessContext& context,
              const std::function<void(TForm1&, TAboutBox&)>& created, int agreeDelayMs) {
  TForm1 Form1(drives, dialogs, context);  // the first window created is the main window
  TAboutBox AboutBox(&Form1, agreeDelayMs);
  Form1.SetAboutBox(&AboutBox);
  // "Saves": the saves window over the FATX volume engine, modal, on the
  // removable drives, the main window's chosen drive first where it is one.
  VolumeSavesSource savesSource(context);
  QtSavesDialogs savesDialogs;
  TSavesForm* shownSaves = nullptr;  // the saves window while it is open
  Form1.SetSavesWindow([&savesSource, &savesDialogs, &drives, &shownSaves](QWidget* parent, const Drive* drive) {
    TSavesForm SavesForm(parent, savesSource, savesDialogs, drives,
                         drive != nullptr ? std::optional(DriveTarget(*drive)) : std::nullopt);
    shownSaves = &SavesForm;
    SavesForm.exec();
    shownSaves = nullptr;
  });
  // Sticks plugged in or pulled out: both drive lists follow, on the window's thread.
  DriveWatch watch([&Form1, &shownSaves] {
    QMetaObject::invokeMethod(&Form1, Guarded([&Form1, &shownSaves] {
                                Form1.Controller().DrivesChanged();
                                if (shownSaves != nullptr) shownSaves->Controller().DrivesChanged();
                              }),
                              Qt::QueuedConnection);
  });

  // Closing the main window ends the program, also from inside the modal
  // disclaimer, whose loop is nested in the main one.
  QObject::connect(&Form1, &TForm1::Closed, &AboutBox, [&AboutBox] {
    if (AboutBox.isVisible()) AboutBox.done(QDialog::Rejected);
    QCoreApplication::exit(0);
  });
  if (created) created(Form1, AboutBox);

  // The loop shows the main window: showing it from inside the loop lets the
  // disclaimer end the program before the window is ever displayed.
  QTimer::singleShot(0, &Form1, Guarded([&Form1] { Form1.show(); }));
  QApplication::exec();
}

}  // namespace kallowen::ui
