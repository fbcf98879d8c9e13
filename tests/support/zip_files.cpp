// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/zip_files.h"

#include <gtest/gtest.h>

#include "core/stdio_file.h"
#include "core/zip/zip_writer.h"

namespace kallowen::testing {

// A failed ASSERT_TRUE returns from this function only, so the calling test runs on unless it
// checks for the failure itself.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  StdioFile out;
  ASSERT_TRUE(out.Open(path, "w+b").ok());
  zip::ZipWriter writer(out, path);
  for (const auto& [name, content] : files) {
    ASSERT_TRUE(writer.BeginFile(name, {}).ok());
    ASSERT_TRUE(writer.Write(content).ok());
    ASSERT_TRUE(writer.EndFile().ok());
  }
  // Finish comes before Close because the writer still writes through the open file.
  ASSERT_TRUE(writer.Finish().ok());
  ASSERT_TRUE(out.Close().ok());
}

}  // namespace kallowen::testing
