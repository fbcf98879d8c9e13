#pragma once

namespace kallowen::ui {

// Settings the whole program shares, made once right after the application
// object exists: the Fusion style, so the fixed pixel layout of the forms looks
// the same under every desktop theme, and no quitting on the last window
// closed, because the program ends when the main window closes and only then
// (a disclaimer closing before the main window is shown must not end it).
// Devices go through the disk service's opener (volume/disk_service_opener.h).
void PrepareApplication();

}  // namespace kallowen::ui
