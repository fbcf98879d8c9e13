// SPDX-License-Identifier: GPL-3.0-or-later
// kallowen-cli.exe run from a Windows test as a Windows shell runs it (one
// wide command line, each argument quoted), and the file calls the tests
// check its work with, which take the "\\?\" form so they work at any length.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kallowen::testing {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::wstring Long(const std::wstring& absolute);

void WriteWhole(const std::wstring& path, const std::vector<std::uint8_t>& bytes, std::uint64_t length);
// The first `count` bytes of the file; empty when it cannot be opened.
std::vector<std::uint8_t> ReadStart(const std::wstring& path, std::size_t count);
std::string ReadText(const std::wstring& path);
// Every file in `folder`, "." and ".." left out.
std::vector<std::wstring> Listing(const std::wstring& folder);
void RemoveTree(const std::wstring& folder);

struct CliRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

// kallowen-cli.exe, built beside the tests.
std::wstring CliProgram();
// Runs the program with `arguments`, each quoted, its output into files in
// `scratch`; in the working folder `folder` where one is given.
CliRun RunCli(const std::vector<std::wstring>& arguments, const std::wstring& scratch,
              const std::wstring& folder = {});

}  // namespace kallowen::testing
