#pragma once

#include <string>

namespace kallowen::ui {

// Whether the file at `path` (UTF-8) begins as a ZIP archive does: a local
// file header, or the end record alone of an empty archive. False where it
// cannot be read. Reads four bytes.
bool StartsAsZip(const std::string& path);

}  // namespace kallowen::ui
