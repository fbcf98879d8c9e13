/*
 * Turns a drive, or the path of an image file, into the target the saves window works on; only a
 * drive passes on letter and systemDisk.
 */
#include "ui/forms/saves_target.h"

#include <filesystem>
#include <system_error>

#include "core/host_path.h"

namespace kallowen::ui {

SavesTarget DriveTarget(const Drive& drive) {
  return SavesTarget{drive.volumePath, drive.name, drive.model, drive.sizeBytes, true, drive.letter, drive.systemDisk};
}

SavesTarget ImageFileTarget(const std::string& path) {
  const std::string name = Utf8OfHostPath(TypedPath(path).filename());
  return SavesTarget{path, name, {}, HostFactsOf(path).sizeBytes, false, 0};
}

}  // namespace kallowen::ui
