#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "core/zip/dos_time.h"

// ZIP archives for the saves window's tests under Wine, where Debian's zip
// does not run: written and read by the program's own archive code.
namespace kallowen::testing {

// The files below `folder`, by their path relative to it, into `zipPath`,
// each stamped `stamp`; false when writing failed.
bool ZipSavePack(const std::filesystem::path& folder, const std::string& zipPath,
                 zip::DosStamp stamp = {46 << 9 | 12 << 5 | 14, 14 << 11 | 30 << 5});

// Each file entry of an archive with its length; empty when it cannot be read.
std::map<std::string, std::uint64_t> ZipFileSizes(const std::string& zipPath);

}  // namespace kallowen::testing
