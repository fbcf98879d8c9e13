#pragma once

#include <string>
#include <vector>

namespace kallowen::testing {

struct ProgramRun {
  int exitCode = -1;   // -1 when it could not start or did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs `argv` (argv[0] looked up in PATH) in `directory` ("" for the current
// one), its standard input empty. POSIX only: other tools' archives are made
// and read this way.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& directory = {});

}  // namespace kallowen::testing
