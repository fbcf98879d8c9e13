// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// QEMU's own tools as the judge of the qcow2 images the tests write.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kallowen::testing {

// Whether qemu-img can be run; tests skip without it.
bool QemuImgPresent();

// qemu-img with `args`; its exit code and words.
ProgramRun QemuImg(const std::vector<std::string>& args);

// A raw file of `bytes` at `path`.
void WriteRawFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// `qemu-img convert -f raw -O qcow2 OPTIONS... raw qcow2`; fails the test when it fails.
void ConvertToQcow2(const std::string& raw, const std::string& qcow2, const std::vector<std::string>& options);

// `qemu-img check` found neither errors nor leaks (`leaksAllowed`: leaks are fine, errors not).
void ExpectCheckClean(const std::string& qcow2, bool leaksAllowed = false);

// `qemu-img compare` finds the raw file and the qcow2 image's guest disk identical.
void ExpectSameGuest(const std::string& raw, const std::string& qcow2);

// Overwrites the bytes of the file at `path` from `at` with `bytes`.
void PatchFile(const std::string& path, std::uint64_t at, const std::vector<std::uint8_t>& bytes);

}  // namespace kallowen::testing
