// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/disk/console_disk.h"
#include "volume/access_context.h"

namespace kallowen {

// Reads a drive or an image file as a console disk (core/disk/console_disk.h),
// opened for reading only, shared. An open that fails is in `outcome`.
ConsoleDisk ProbeConsoleDisk(const std::string& volumePath, const AccessContext& context);

}  // namespace kallowen
