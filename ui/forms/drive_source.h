#pragma once

#include "volume/drive_list.h"

namespace kallowen::ui {

// Where the drive list gets its drives from. The program asks the system;
// tests offer drives backed by files and loop devices instead.
class DriveSource {
 public:
  virtual ~DriveSource() = default;
  virtual DriveList List() = 0;
};

// The drives present on this machine (ListDrives).
class SystemDriveSource final : public DriveSource {
 public:
  DriveList List() override;
};

}  // namespace kallowen::ui
