// SPDX-License-Identifier: GPL-3.0-or-later
// Windows tells each top-level window of drives that come and go
// (WM_DEVICECHANGE): the window watches, this does not.
#include "volume/drive_watch.h"

namespace kallowen {

struct DriveWatch::State {};

DriveWatch::DriveWatch(std::function<void()>) {}
DriveWatch::~DriveWatch() = default;
bool DriveWatch::Watching() const { return false; }

}  // namespace kallowen
