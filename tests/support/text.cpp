// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/text.h"

#include <fstream>
#include <iterator>

namespace kallowen::testing {

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the first iterator already equals
  // the end one and the string is empty.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kallowen::testing
