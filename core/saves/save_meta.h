#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kallowen {

// The names of a game's and a save's metadata files, and the keys naming them.
inline constexpr std::string_view kTitleMetaFile = "TitleMeta.xbx";
inline constexpr std::string_view kSaveMetaFile = "SaveMeta.xbx";
inline constexpr std::string_view kTitleNameKey = "TitleName";
inline constexpr std::string_view kSaveNameKey = "Name";

// The value of the line "KEY=value" in a metadata file, as UTF-8. The file is
// UTF-16LE with a byte-order mark as the console writes it; a missing mark,
// CRLF or LF line ends, and stray bytes are tolerated. Nothing when the key is
// absent or its value empty or not text (unpaired surrogates, control characters).
std::optional<std::string> ReadMetaValue(std::span<const std::uint8_t> bytes, std::string_view key);

// A metadata file as the console writes it: byte-order mark, then each
// "KEY=value" line (value UTF-8 here) in UTF-16LE, lines ended by CR LF.
std::string MakeMetaFile(std::string_view key, std::string_view value);

// Is `name` a game's folder name: 8 hexadecimal digits?
bool IsTitleId(std::string_view name);

}  // namespace kallowen
