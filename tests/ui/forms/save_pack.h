#pragma once

#include <filesystem>
#include <string>

#include "core/fatx/check.h"

namespace kallowen::ui::testing {

// A save archive's files as people share them: UDATA/4d530004/ with
// TitleMeta.xbx ("Racing Game") and TitleImage.xbx (a checkered flag, 128 × 128)
// and the save a1b2c3d4e5f6 with SaveMeta.xbx ("Career"), SaveImage.xbx (a blue
// disc on yellow, 64 × 64) and a data file, under `folder`.
void WriteSavePack(const std::filesystem::path& folder);

// `folder`'s UDATA/ zipped by Debian's zip into `zipPath`; false when zip failed.
bool ZipFolder(const std::filesystem::path& folder, const std::string& zipPath);
// `zipPath` unzipped by Debian's unzip into `folder`; false when unzip failed.
bool UnzipInto(const std::string& zipPath, const std::filesystem::path& folder);

// A blank retail console disk at `path` as the engine lays it out
// (FormatConsoleDisk), sparse: only the volumes' heads take room. False when
// it could not be made.
bool MakeConsoleDiskImage(const std::string& path);

// Every regular file below `folder`, by its path relative to it, with its bytes.
std::string DescribeFiles(const std::filesystem::path& folder);

}  // namespace kallowen::ui::testing
