#pragma once

#include "volume/access_context.h"
#include "volume/disk_service_opener.h"

namespace kallowen::ui {

// Settings the whole program shares, made once right after the application
// object exists: the Fusion style, so the fixed pixel layout of the forms looks
// the same under every desktop theme, and no quitting on the last window
// closed, because the program ends when the main window closes and only then
// (a disclaimer closing before the main window is shown must not end it).
void PrepareApplication();

// How the windows reach devices, made once at start-up and handed to them: a
// stick whose device node the user has no right to is opened through the
// system's disk service (volume/disk_service_opener.h), and the desktop's
// agent may ask for a password on the user's own actions (the main window's
// probe at start-up turns asking off for itself).
class WindowAccess {
 public:
  // Valid while this object lives.
  AccessContext Context() { return AccessContext{opener_, /*mayAsk=*/true}; }

 private:
  DiskServiceOpener opener_;  // the desktop's agent needs nothing started first
};

}  // namespace kallowen::ui
