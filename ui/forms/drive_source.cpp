/*
 * Asks ListDrives afresh on each call and keeps no list.
 */
#include "ui/forms/drive_source.h"

namespace kallowen::ui {

DriveList SystemDriveSource::List() { return ListDrives(); }

}  // namespace kallowen::ui
