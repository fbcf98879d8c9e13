#pragma once
// Windows only: a UTF-8 path as the wide calls (CreateFileW, _wfopen, …) take
// it, so a name outside the ANSI code page opens, and so does a path longer
// than MAX_PATH.

#include <optional>
#include <string>

namespace kallowen {

// UTF-16 of `utf8`; nothing when `utf8` is not UTF-8 (Status::NameNotUtf8).
// A path whose full path (the working folder put in front of a relative one)
// is too long for the plain form is made absolute and given the "\\?\"
// prefix ("\\?\UNC\" for a share), which lifts the limit; device paths
// ("\\.\f:") and paths that carry a prefix already stay as they are.
std::optional<std::wstring> WindowsPath(const std::string& utf8);

// UTF-16 of text that is not a path (a mode string, a label's root): U+FFFD
// for what is not UTF-8.
std::wstring WideText(const std::string& utf8);

// UTF-8 of what the system wrote (a message, a label): U+FFFD for an unpaired
// surrogate.
std::string Utf8Text(const std::wstring& utf16);

}  // namespace kallowen
