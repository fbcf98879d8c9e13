#include "ui/forms/saves_target.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "core/wide_path.h"
#endif

namespace kallowen::ui {

SavesTarget DriveTarget(const Drive& drive) {
  return SavesTarget{drive.volumePath, drive.name, drive.model, drive.sizeBytes, true};
}

SavesTarget ImageFileTarget(const std::string& path) {
#ifdef _WIN32
  const std::filesystem::path file(WidePath(path));
#else
  const std::filesystem::path file(path);
#endif
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(file, error);
  const std::u8string name = file.filename().u8string();
  return SavesTarget{path, std::string(name.begin(), name.end()), {}, error ? 0 : std::uint64_t{length}, false};
}

}  // namespace kallowen::ui
