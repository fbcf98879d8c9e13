// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/host_files.h"

namespace kallowen::cli {

std::filesystem::path HostPath(const std::string& utf8) {
  // The bytes are copied unchanged. What matters is the char8_t type, which makes std::filesystem
  // take them as UTF-8 and not as the system's narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kallowen::cli
