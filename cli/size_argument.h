#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kallowen::cli {

// A count of bytes as written on the command line: digits, then optionally a
// unit K, M or G (KB, MB, GB, KiB, MiB and GiB alike; all count in 1024s, as
// stick sizes do) or B. "1M" is 1048576; "0x40", "1.5M" and "-1" are not sizes.
std::optional<std::uint64_t> ParseSize(const std::string& text);

// "64", "64M", "64MB" and "64MiB" all name the 64 MB stick: the megabytes
// without their unit, or nothing when the unit is not one of megabytes.
std::optional<std::string> WithoutMegabyteUnit(const std::string& text);

}  // namespace kallowen::cli
