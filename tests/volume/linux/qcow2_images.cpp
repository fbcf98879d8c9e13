// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/volume/linux/qcow2_images.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kallowen::testing {

bool QemuImgPresent() { return RunProgram({"qemu-img", "--version"}).exitCode == 0; }

ProgramRun QemuImg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"qemu-img"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

void WriteRawFile(const std::string& path, const std::vector<std::uint8_t>& bytes) { WriteFileBytes(path, bytes); }

// qemu-img wants its options first, then the source, then the destination. A failed ASSERT returns
// from this helper only, so the calling test goes on to its next line.
void ConvertToQcow2(const std::string& raw, const std::string& qcow2, const std::vector<std::string>& options) {
  std::vector<std::string> args{"convert", "-f", "raw", "-O", "qcow2"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(raw);
  args.push_back(qcow2);
  const ProgramRun run = QemuImg(args);
  ASSERT_EQ(run.exitCode, 0) << run.output;
}

void ExpectCheckClean(const std::string& qcow2, bool leaksAllowed) {
  // Without `-r` check repairs nothing, so the image judged stays as it was written.
  const ProgramRun run = QemuImg({"check", qcow2});
  // 0: clean; 3: leaked clusters only; 2: errors.
  if (leaksAllowed) {
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
}

void ExpectSameGuest(const std::string& raw, const std::string& qcow2) {
  // Both formats are named so that qemu-img does not guess the raw file's format from its
  // contents.
  const ProgramRun run = QemuImg({"compare", "-f", "raw", "-F", "qcow2", raw, qcow2});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

void PatchFile(const std::string& path, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
  // in and out together keep the rest of the file and need it to exist; out alone would empty it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open or seek stays in the stream's state, so this catches them too.
  ASSERT_TRUE(file.good());
}

}  // namespace kallowen::testing
