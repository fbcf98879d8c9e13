/*
 * Turns the process's arguments into UTF-8 strings and builds over them the null-terminated
 * pointer array the parser reads.
 */
#include "cli/arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <optional>

#include "core/utf16.h"
#endif

namespace kallowen::cli {

CommandLine::CommandLine(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) {
      const std::wstring_view argument(wide[i]);
      std::optional<std::string> utf8 = Utf8FromUtf16(std::u16string(argument.begin(), argument.end()));
      if (!utf8 && i > 0 && firstInvalid_ == 0) firstInvalid_ = i;
      if (i > 0 && firstWithQuote_ == 0 && argument.find(L'"') != std::wstring_view::npos) firstWithQuote_ = i;
      // An argument that cannot be converted is kept as an empty string, so the positions after it
      // stay right.
      arguments_.push_back(utf8.value_or(i == 0 ? "kallowen-cli" : ""));
    }
    LocalFree(wide);
  } else {
    arguments_.assign(argv, argv + argc);  // no memory for the wide copy: what main was given
  }
#else
  arguments_.assign(argv, argv + argc);
#endif
  // Pointers are taken only once the vector is complete, because growing it could move the
  // strings.
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

}  // namespace kallowen::cli
