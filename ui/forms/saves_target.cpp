#include "ui/forms/saves_target.h"

#include <filesystem>
#include <system_error>


namespace kallowen::ui {

SavesTarget DriveTarget(const Drive& drive) {
  return SavesTarget{drive.volumePath, drive.name, drive.model, drive.sizeBytes, true, drive.letter};
}

SavesTarget ImageFileTarget(const std::string& path) {
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));  // UTF-8 on every system
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(file, error);
  const std::u8string name = file.filename().u8string();
  return SavesTarget{path, std::string(name.begin(), name.end()), {}, error ? 0 : std::uint64_t{length}, false, 0};
}

}  // namespace kallowen::ui
