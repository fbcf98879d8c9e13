// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/windows_names.h"

#include <algorithm>
#include <array>
#include <map>

namespace kallowen {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper;
}

// Windows looks at the part before the first dot, trailing spaces dropped:
// "nul.txt", "Com1 .bin" and "aux.tar.gz" all open the device.
bool IsDeviceName(std::string_view name) {
  // Without a dot, find gives npos and substr keeps the whole name.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = UpperAscii(stem);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // At least one character must follow the prefix, so "COM" alone is an ordinary name.
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  // "COM0" fails here; "COM10" leaves two bytes, "10", which match no superscript below.
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // ¹ ² ³ in UTF-8: the superscripts Windows also counts as port numbers.
  static constexpr std::array<std::string_view, 3> kSuperscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return std::find(kSuperscripts.begin(), kSuperscripts.end(), digit) != kSuperscripts.end();
}

bool IsForbidden(char c) {
  // The cast matters where char is signed: bytes of 0x80 and above would be negative, and every
  // non-ASCII name would count as holding control bytes.
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

}  // namespace

// Strips any run of dots and spaces, then folds case: "Read.Me. ." becomes "READ.ME".
std::string WindowsNameKey(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return UpperAscii(name);
}

// The first match wins, so "nul." is reported as a device name, not for its trailing dot.
WindowsNameFault WindowsNameFaultOf(std::string_view name) {
  if (std::any_of(name.begin(), name.end(), IsForbidden)) return WindowsNameFault::ForbiddenCharacter;
  if (IsDeviceName(name)) return WindowsNameFault::DeviceName;
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return WindowsNameFault::TrailingDotOrSpace;
  return WindowsNameFault::None;
}

std::vector<WindowsNameRefusal> WindowsNameRefusals(const std::vector<std::string>& paths) {
  std::vector<WindowsNameRefusal> refusals;
  // Folder (as given) and the name's key → the first path that took it.
  std::map<std::pair<std::string, std::string>, std::size_t> taken;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    const std::size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The key is claimed before the name is checked, so a name with its own fault still counts for
    // later ones: "a." then "A" gives TrailingDotOrSpace for index 0 and SameAsAnother with sameAs
    // 0 for index 1. try_emplace never overwrites, so every later clash points at the first
    // holder. The folder part is compared exactly: "A/x" and "a/x" do not clash here.
    const auto [first, isNew] = taken.try_emplace({std::string(folder), WindowsNameKey(name)}, i);
    if (const WindowsNameFault fault = WindowsNameFaultOf(name); fault != WindowsNameFault::None) {
      // One refusal at most per path: its own fault hides a clash.
      refusals.push_back({i, fault, 0});
    } else if (!isNew) {
      refusals.push_back({i, WindowsNameFault::SameAsAnother, first->second});
    }
  }
  return refusals;
}

}  // namespace kallowen
