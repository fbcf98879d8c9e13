// TForm1: the handlers. Each one runs its operation to the end before it
// returns; the engine reports outcomes and the handlers turn them into the
// status-line texts.
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "core/image_file.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/drive_combo_box.h"
#include "ui/drive_source.h"
#include "ui/exception_box.h"
#include "ui/file_dialogs.h"
#include "ui/form_controls.h"
#include "volume/disk_service_opener.h"
#include "volume/drive_ops.h"
#include "volume/geometry.h"

namespace kallowen::ui {
namespace {

const QString kFoundFatx = QStringLiteral("Found FatX at Drive");
const QString kNoFatx = QStringLiteral("NO FatX at Drive");
const QString kFileError = QStringLiteral("File Error");
// A save or stick write with no image opened (fewer bytes than the head).
const QString kOpenImageFirst = QStringLiteral("Open an image first");

}  // namespace

void TForm1::setVisible(bool visible) {
  if (visible && !isVisible()) {
    if (closed_) return;
    try {
      if (!everShown_) {
        everShown_ = true;
        // Filling the list selects the initial drive, whose change probes it:
        // a probe the user did not ask for, so it asks nobody for a password.
        const WithoutAsking automaticProbe;
        DriveComboBox1->Fill(drives_.List());
        CentreOnScreen(this);
      }
      // The disclaimer runs modally before the window is mapped, so it is
      // the first window on the screen.
      FormShow();
    } catch (...) {
      HandleException();
    }
    if (closed_) return;  // "NO" in the disclaimer: the window is never displayed
  }
  QMainWindow::setVisible(visible);
}

void TForm1::closeEvent(QCloseEvent* event) {
  try {
    FormClose();
  } catch (...) {
    HandleException();
  }
  closed_ = true;
  event->accept();
  emit Closed();
}

// --- "Rawconvert" and the frame ---------------------------------------------

void TForm1::Button1Click() {
  const std::optional<std::string> path = dialogs_.OpenFileName(this);
  if (!path) return;
  LoadImageFile(image_, *path);  // silent: a file that cannot be read leaves the image empty
}

void TForm1::Button2Click() { SaveExpandedImage(StickCapacity::Mb64); }
void TForm1::Button3Click() { SaveExpandedImage(StickCapacity::Mb128); }
void TForm1::Button4Click() { SaveExpandedImage(StickCapacity::Mb256); }

void TForm1::Button5Click() { close(); }
void TForm1::Exit1Click() { close(); }

void TForm1::Info1Click() {
  if (AboutBox != nullptr) AboutBox->exec();
}

void TForm1::FormShow() {
  if (AboutBox != nullptr) AboutBox->exec();
}

void TForm1::FormClose() { image_.Release(); }

void TForm1::SaveExpandedImage(StickCapacity capacity) {
  const std::optional<std::string> path = dialogs_.SaveFileName(this);
  if (!path) return;
  ShowOutcome(WriteImage(image_, *path, WriteMode::Create, GapSize(capacity)));
}

// --- The drive panel and "Flash Write" ---------------------------------------

void TForm1::DriveComboBox1Change() {
  const kallowen::Drive* drive = DriveComboBox1->Find(DriveLetter());
  ProbeResult probe;
  if (drive != nullptr) {
    probe = ProbeDrive(image_, drive->volumePath);
  } else {
    image_.Release();  // no drive: nothing to probe, and the image is replaced all the same
  }
  probedMedium_ = probe.medium;

  if (!probe.isFatx) {
    SetCaption(Label1, kNoFatx);
    EnableWriteButtons(false);
    for (QLabel* line : {Label2, Label3, Label4, Label5, Label6}) SetCaption(line, QString());
    return;
  }
  SetCaption(Label1, kFoundFatx);
  EnableWriteButtons(true);
  const GeometryReport report = ShowGeometry(drive->volumePath);
  if (!report.ok) {
    SetCaption(Label2, QString::fromStdString(report.lines[0]));  // the other lines keep their text
    return;
  }
  DiskSize_ = report.DiskSize;
  QLabel* const lines[] = {Label2, Label3, Label4, Label5, Label6};
  for (std::size_t i = 0; i < report.lines.size(); ++i) {
    SetCaption(lines[i], QString::fromStdString(report.lines[i]));
  }
}

void TForm1::Button6Click() { WriteToStick(StickCapacity::Mb32); }
void TForm1::Button8Click() { WriteToStick(StickCapacity::Mb64); }
void TForm1::Button9Click() { WriteToStick(StickCapacity::Mb128); }
void TForm1::Button10Click() { WriteToStick(StickCapacity::Mb256); }

void TForm1::Button7Click() {
  const std::optional<std::string> path = dialogs_.SaveFileName(this);
  if (!path) return;
  const kallowen::Drive* drive = DriveComboBox1->Find(DriveLetter());
  const Outcome outcome = drive != nullptr ? DumpDrive(image_, drive->volumePath, *path)
                                           : Outcome::Failure(Status::OpenFailed, {});
  if (!outcome.ok()) SetCaption(Label1, kFileError);
}

void TForm1::WriteToStick(StickCapacity capacity) {
  // The probe is not repeated: the drive is the one the list shows, which is
  // the one last probed, and the write refuses a medium swapped in since.
  const kallowen::Drive* drive = DriveComboBox1->Find(DriveLetter());
  ShowOutcome(drive != nullptr ? WriteStick(image_, drive->volumePath, probedMedium_, capacity)
                               : Outcome::Failure(Status::OpenFailed, {}));
}

// --- Shared -------------------------------------------------------------------

char TForm1::DriveLetter() const {
  const QString text = DriveComboBox1->currentText();
  return text.isEmpty() ? char{0} : text.at(0).toLatin1();
}

void TForm1::ShowOutcome(const Outcome& outcome) {
  if (outcome.ok()) return;  // success shows nothing; the status line keeps its text
  SetCaption(Label1, outcome.status == Status::NoImage ? kOpenImageFirst : kFileError);
}

void TForm1::EnableWriteButtons(bool enabled) {
  for (QPushButton* button : {Button6, Button8, Button9, Button10}) button->setEnabled(enabled);
}

}  // namespace kallowen::ui
