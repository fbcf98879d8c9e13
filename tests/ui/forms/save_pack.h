#pragma once

#include <filesystem>
#include <string>

#include "core/fatx_check.h"

namespace kallowen::ui::testing {

// A save archive's files as people share them: UDATA/4d530004/ with
// TitleMeta.xbx ("Racing Game") and the save a1b2c3d4e5f6 with SaveMeta.xbx
// ("Career") and a data file, under `folder`.
void WriteSavePack(const std::filesystem::path& folder);

// `folder`'s UDATA/ zipped by Debian's zip into `zipPath`; false when zip failed.
bool ZipFolder(const std::filesystem::path& folder, const std::string& zipPath);
// `zipPath` unzipped by Debian's unzip into `folder`; false when unzip failed.
bool UnzipInto(const std::string& zipPath, const std::filesystem::path& folder);

// Every regular file below `folder`, by its path relative to it, with its bytes.
std::string DescribeFiles(const std::filesystem::path& folder);

// Whether the check read the volume in the memory-unit convention (4 sectors
// of 4096 bytes a cluster). A check that takes those for 512-byte sectors
// finds the clusters "not stick clusters" and walks the volume at the wrong
// places; its other findings then say nothing about the volume.
bool ReadAsMemoryUnit(const FatxCheckResult& check);

}  // namespace kallowen::ui::testing
