/*
 * Converts UTF-8 to UTF-16 in two passes: the first only measures, the second fills a string of
 * exactly that length.
 */
#include "core/wide_path.h"

#include <windows.h>

namespace kallowen {

std::wstring WidePath(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  // MB_ERR_INVALID_CHARS makes malformed input end here.
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

}  // namespace kallowen
