#include "ui/forms/form1_controller.h"

#include <optional>
#include <vector>
#include <string>

#include "core/capacity_fit.h"
#include "core/image_file.h"
#include "core/layout_writer.h"
#include "text/geometry_report.h"
#include "volume/geometry.h"
#include "ui/forms/drive_source.h"
#include "ui/forms/form1_description.h"
#include "ui/forms/form1_view.h"
#include "ui/forms/handler_table.h"
#include "volume/drive_ops.h"

namespace kallowen::ui {

// --- "Rawconvert" and the frame ---------------------------------------------

void TForm1Controller::Button1Click() {
  const std::optional<std::string> path = view_.AskOpenFileName();
  if (!path) return;
  (void)LoadImageFile(image_, *path);  // silent: a file that cannot be read leaves the image empty
}

void TForm1Controller::Button2Click() { SaveExpandedImage(StickCapacity::Mb64); }
void TForm1Controller::Button3Click() { SaveExpandedImage(StickCapacity::Mb128); }
void TForm1Controller::Button4Click() { SaveExpandedImage(StickCapacity::Mb256); }

void TForm1Controller::Button5Click() { view_.Close(); }
void TForm1Controller::Exit1Click() { view_.Close(); }

void TForm1Controller::Info1Click() { view_.ShowAboutBoxModal(); }
void TForm1Controller::Saves1Click() { view_.ShowSavesFormModal(SelectedDrive()); }
void TForm1Controller::FormShow() { view_.ShowAboutBoxModal(); }

void TForm1Controller::FormClose() {
  image_.Release();
  closed_ = true;
}

void TForm1Controller::SaveExpandedImage(StickCapacity capacity) {
  const std::optional<std::string> path = view_.AskSaveFileName();
  if (!path) return;
  ShowOutcome(WriteImage(image_, *path, GapSize(capacity)));
}

// --- The drive panel and "Flash Write" ---------------------------------------

namespace {

// The drive panel chooses drives by letter. A drive the system gives none (a
// console disk on Windows, \\.\PhysicalDriveN) is no stick: the saves
// window offers it.
DriveList LetteredDrives(DriveList list) {
  const Drive* initial = list.initial >= 0 && static_cast<std::size_t>(list.initial) < list.drives.size()
                             ? &list.drives[static_cast<std::size_t>(list.initial)]
                             : nullptr;
  const char initialLetter = initial != nullptr ? initial->letter : 0;
  std::erase_if(list.drives, [](const Drive& drive) { return drive.letter == 0; });
  list.initial = list.drives.empty() ? -1 : 0;
  for (std::size_t i = 0; i < list.drives.size(); ++i) {
    if (initialLetter != 0 && list.drives[i].letter == initialLetter) list.initial = static_cast<int>(i);
  }
  return list;
}

}  // namespace

void TForm1Controller::Showing() {
  if (closed_) return;
  if (!everShown_) {
    everShown_ = true;
    list_ = LetteredDrives(drives_.List());
    view_.FillDriveList(list_);
    // The list's initial selection raises the change, but the user did not
    // choose it (the current folder's drive, usually the system disk): nobody
    // is asked for a password by the system's disk service here.
    ProbeSelectedDrive(AccessContext{context_.opener, /*mayAsk=*/false});
  }
  FormShow();
}

void TForm1Controller::DriveChosen() {
  if (view_.SelectedDriveLetter() == listLetter_) return;
  DriveComboBox1Change();
}

void TForm1Controller::DrivesChanged() {
  if (closed_ || !everShown_) return;
  const Drive* shown = SelectedDrive();
  const std::string shownPath = shown != nullptr ? shown->volumePath : std::string();
  DriveList fresh = LetteredDrives(drives_.List());
  int kept = -1;
  for (std::size_t i = 0; i < fresh.drives.size(); ++i) {
    if (!shownPath.empty() && fresh.drives[i].volumePath == shownPath) kept = static_cast<int>(i);
  }
  if (kept >= 0) fresh.initial = kept;
  list_ = std::move(fresh);
  view_.FillDriveList(list_);
  if (kept >= 0) {
    listLetter_ = view_.SelectedDriveLetter();  // the same drive: nothing to read again
    return;
  }
  // The drive shown is gone (or none was): the list's choice now, nobody asked.
  ProbeSelectedDrive(AccessContext{context_.opener, /*mayAsk=*/false});
}

void TForm1Controller::DriveComboBox1Change() { ProbeSelectedDrive(context_); }

void TForm1Controller::ProbeSelectedDrive(const AccessContext& context) {
  listLetter_ = view_.SelectedDriveLetter();
  const Drive* drive = SelectedDrive();
  ProbeResult probe;
  if (drive != nullptr) {
    probe = ProbeDrive(image_, drive->volumePath, context);
  } else {
    image_.Release();  // no drive: nothing to probe, and the image is replaced all the same
  }
  probedMedium_ = probe.medium;
  probedBytes_ = probe.sizeBytes;

  if (!probe.isFatx) {
    view_.SetCaption(kStatusLine, kNoFatx);
    EnableWriteButtons(false);
    for (std::string_view line : kReportLines) view_.SetCaption(line, "");
    return;
  }
  view_.SetCaption(kStatusLine, kFoundFatx);
  EnableWriteButtons(true);
  const GeometryReport report = ShowGeometry(drive->volumePath, context);
  if (!report.ok) {
    view_.SetCaption(kReportLines[0], report.lines[0]);  // the other lines keep their text
    return;
  }
  DiskSize_ = report.DiskSize;
  for (std::size_t i = 0; i < kReportLines.size(); ++i) view_.SetCaption(kReportLines[i], report.lines[i]);
}

void TForm1Controller::Button6Click() { WriteToStick(StickCapacity::Mb32); }
void TForm1Controller::Button8Click() { WriteToStick(StickCapacity::Mb64); }
void TForm1Controller::Button9Click() { WriteToStick(StickCapacity::Mb128); }
void TForm1Controller::Button10Click() { WriteToStick(StickCapacity::Mb256); }

void TForm1Controller::Button7Click() {
  const std::optional<std::string> path = view_.AskSaveFileName();
  if (!path) return;
  const Drive* drive = SelectedDrive();
  const Outcome outcome = drive != nullptr ? DumpDrive(image_, drive->volumePath, context_, *path)
                                           : Outcome::Failure(Status::OpenFailed, {});
  if (!outcome.ok()) view_.SetCaption(kStatusLine, kFileError);
}

void TForm1Controller::WriteToStick(StickCapacity capacity) {
  // The probe is not repeated: the drive is the one the list shows, which is
  // the one last probed, and the write refuses a medium swapped in since.
  const Drive* drive = SelectedDrive();
  if (drive == nullptr) return ShowOutcome(Outcome::Failure(Status::OpenFailed, {}));
  if (image_.ImageSize() < static_cast<std::int32_t>(HeadSize)) {
    return ShowOutcome(Outcome::Failure(Status::NoImage, drive->volumePath));
  }
  // The capacity rule, as the command line keeps it without --force: a layout
  // whose allocation table is not the one the stick needs, or that is longer
  // than the stick, would leave a volume nothing reads right. Nothing is written.
  // A stick whose size the system would not tell (0: Wine's devices answer no
  // length query) is written as the button says.
  const std::uint64_t expanded = ExpandedSize(static_cast<std::uint64_t>(image_.ImageSize()), GapSize(capacity));
  if (probedBytes_ != 0 && (CapacitySuiting(probedBytes_) != capacity || expanded > probedBytes_)) {
    return ShowOutcome(Outcome::Failure(Status::WriteFailed, drive->volumePath));
  }
  ShowOutcome(WriteStick(image_, drive->volumePath, context_, probedMedium_, capacity));
}

// --- Shared -------------------------------------------------------------------

const Drive* TForm1Controller::SelectedDrive() const { return list_.Find(view_.SelectedDriveLetter()); }

void TForm1Controller::ShowOutcome(const Outcome& outcome) {
  if (outcome.ok()) return;  // success shows nothing; the status line keeps its text
  view_.SetCaption(kStatusLine, outcome.status == Status::NoImage ? kOpenImageFirst : kFileError);
}

void TForm1Controller::EnableWriteButtons(bool enabled) {
  for (std::string_view button : kWriteButtons) view_.SetEnabled(button, enabled);
}

bool TForm1Controller::Invoke(std::string_view handler) {
  static constexpr HandlerEntry<TForm1Controller> kHandlers[] = {
      {"Button1Click", &TForm1Controller::Button1Click},
      {"Button2Click", &TForm1Controller::Button2Click},
      {"Button3Click", &TForm1Controller::Button3Click},
      {"Button4Click", &TForm1Controller::Button4Click},
      {"Button5Click", &TForm1Controller::Button5Click},
      {"Button6Click", &TForm1Controller::Button6Click},
      {"Button7Click", &TForm1Controller::Button7Click},
      {"Button8Click", &TForm1Controller::Button8Click},
      {"Button9Click", &TForm1Controller::Button9Click},
      {"Button10Click", &TForm1Controller::Button10Click},
      {"Exit1Click", &TForm1Controller::Exit1Click},
      {"Info1Click", &TForm1Controller::Info1Click},
      {"Saves1Click", &TForm1Controller::Saves1Click},
      {"FormShow", &TForm1Controller::FormShow},
      {"FormClose", &TForm1Controller::FormClose},
      {"DriveComboBox1Change", &TForm1Controller::DriveComboBox1Change},
  };
  return InvokeByName<TForm1Controller>(*this, kHandlers, handler);
}

}  // namespace kallowen::ui
