#pragma once

#include <cstdint>
#include <string_view>

#include "core/capacity.h"
#include "core/outcome.h"
#include "core/working_image.h"
#include "volume/access.h"
#include "volume/access_context.h"
#include "volume/drive_list.h"

namespace kallowen::ui {

class DriveSource;
class TForm1View;

// The main window's behaviour, whatever toolkit draws it. It owns the working
// image, DiskSize and what the last probe saw, calls the engine from its
// handlers and turns the outcomes into the status line's texts. Every handler
// runs its operation to the end before it returns. Drives are opened through
// `context` (the window's: its opener, and whether the user may be asked for
// a password); the probe the window makes on its own at start-up never asks.
// Without one: the system's own opener, nobody asked.
class TForm1Controller {
 public:
  TForm1Controller(TForm1View& view, DriveSource& drives, const AccessContext& context)
      : view_(view), drives_(drives), context_(context) {}

  // "Rawconvert" and the frame.
  void Button1Click();  // open an image (also Button12)
  void Button2Click();  // save for 64 MB
  void Button3Click();  // save for 128 MB
  void Button4Click();  // save for 256 MB
  void Button5Click();  // close (also Button11)
  void Exit1Click();
  void Info1Click();
  void Saves1Click();  // the saves window, for the drive the list shows
  void FormShow();
  void FormClose();

  // The drive panel and "Flash Write".
  void DriveComboBox1Change();
  void Button6Click();   // write a 32 MB stick
  void Button7Click();   // dump the drive's first bytes (the button is hidden)
  void Button8Click();   // write a 64 MB stick
  void Button9Click();   // write a 128 MB stick
  void Button10Click();  // write a 256 MB stick

  // Runs the handler that kForm1 names (a control's event, the menu, the
  // form's show and close); false when the name is none of them.
  bool Invoke(std::string_view handler);

  // The window is about to be displayed. The first time, the drive list is
  // filled and its initial selection probed; then FormShow runs (the
  // disclaimer). Afterwards the view displays the window unless Closed().
  void Showing();
  // The user chose a drive-list entry. Only another letter than the current
  // one raises the change; the same letter again does nothing.
  void DriveChosen();
  // Drives came or went: the list is filled again, the drive shown kept where
  // it is still there, else the list's first choice probed as at the start.
  void DrivesChanged();
  // FormClose has run: the program is ending and the window must not be displayed.
  bool Closed() const { return closed_; }

  const WorkingImage& Image() const { return image_; }
  std::uint64_t DiskSize() const { return DiskSize_; }

 private:
  void SaveExpandedImage(StickCapacity capacity);
  void WriteToStick(StickCapacity capacity);
  void ProbeSelectedDrive(const AccessContext& context);
  void ShowOutcome(const Outcome& outcome);
  void EnableWriteButtons(bool enabled);
  const Drive* SelectedDrive() const;

  TForm1View& view_;
  DriveSource& drives_;
  AccessContext context_;
  WorkingImage image_;          // ImageBuffer, ImageSize
  std::uint64_t DiskSize_ = 0;  // of the last successful geometry query
  DriveList list_;              // the list as it was filled
  char listLetter_ = 0;         // the letter of the last change
  MediumId probedMedium_;       // what the last probe saw; a stick write must find the same
  std::uint64_t probedBytes_ = 0;  // the size the last probe saw; a stick write's layout must suit it
  bool everShown_ = false;
  bool closed_ = false;
};

}  // namespace kallowen::ui
