#pragma once

#include <string>
#include <vector>

namespace kallowen::cli {

// The command line as UTF-8, taken once, for the parser. On Windows it comes
// from GetCommandLineW: main's argv is in the ANSI code page, which turns
// what it lacks (a Greek name in a Western European console) into "?".
// Elsewhere argv is taken as it is: names there are the bytes the system holds.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // The position (1 on) of the first argument that is not Unicode text (on
  // Windows, one with a surrogate unpaired), 0 when every one is.
  int FirstInvalid() const { return firstInvalid_; }

  // The position (1 on) of the first argument holding a double quote, 0 when
  // none does. Windows names never hold one: it is what is left of a quoted
  // path that ends in a backslash ("out\My Saves\"), whose \" the command
  // line reads as a quote inside the argument, gluing on what follows.
  int FirstWithQuote() const { return firstWithQuote_; }

  const std::string& At(int position) const { return arguments_[static_cast<std::size_t>(position)]; }
  int Count() const { return static_cast<int>(arguments_.size()); }
  char** Values() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // into arguments_, with the null pointer argv ends with
  int firstInvalid_ = 0;
  int firstWithQuote_ = 0;
};

}  // namespace kallowen::cli
