// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kallowen {

// Why Windows would not keep a name as it stands. FATX allows all of these.
enum class WindowsNameFault {
  None,
  DeviceName,          // CON, PRN, AUX, NUL, COM1–9, LPT1–9 (also COM¹²³, LPT¹²³), any extension, any case
  TrailingDotOrSpace,  // Windows drops it: "a." is written as "a"
  ForbiddenCharacter,  // < > : " / \ | ? * or a control byte
  SameAsAnother,       // another name in the same folder lands on the same file
};

// What Windows makes of a name in one folder: letters of any case and
// trailing dots and spaces are one file. FATX names are ASCII, so ASCII
// letters are all that is folded.
std::string WindowsNameKey(std::string_view name);

// The fault of one name on its own (never SameAsAnother).
WindowsNameFault WindowsNameFaultOf(std::string_view name);

struct WindowsNameRefusal {
  std::size_t index = 0;  // into the paths looked at
  WindowsNameFault fault = WindowsNameFault::None;
  std::size_t sameAs = 0;  // SameAsAnother: the index of the name it lands on
};

// Every path of `paths` ("a/b/c", names below a common top, folders before
// their contents) whose last name Windows would not keep, or would fold onto
// an earlier name of the same folder; in the order of `paths`.
std::vector<WindowsNameRefusal> WindowsNameRefusals(const std::vector<std::string>& paths);

// Whether the files are written on a system that keeps Windows' rules for
// names (each system's answer in its own file).
bool HostKeepsWindowsNames();

}  // namespace kallowen
