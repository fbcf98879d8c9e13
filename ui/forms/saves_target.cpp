#include "ui/forms/saves_target.h"

#include <filesystem>
#include <system_error>

#include "core/host_path.h"

namespace kallowen::ui {

SavesTarget DriveTarget(const Drive& drive) {
  return SavesTarget{drive.volumePath, drive.name, drive.model, drive.sizeBytes, true, drive.letter};
}

SavesTarget ImageFileTarget(const std::string& path) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(HostPath(path), error);
  const std::string name = Utf8OfHostPath(TypedPath(path).filename());
  return SavesTarget{path, name, {}, error ? 0 : std::uint64_t{length}, false, 0};
}

}  // namespace kallowen::ui
