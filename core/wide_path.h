#pragma once
// Windows only: names are UTF-8 inside the program and UTF-16 at the system's
// wide (W and _w) calls, so a name outside the ANSI code page opens.

#include <string>

namespace kallowen {

// UTF-8 to UTF-16 (MultiByteToWideChar with CP_UTF8); "" for text that is not UTF-8.
std::wstring WidePath(const std::string& utf8);

}  // namespace kallowen
