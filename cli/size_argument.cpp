/*
 * Turns size text from the command line into a byte count or a bare megabyte figure. Both public
 * functions split the text into leading digits and a lower-cased rest, then judge that rest:
 * ParseSize maps it to a shift, WithoutMegabyteUnit only strips it.
 */
#include "cli/size_argument.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

namespace kallowen::cli {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Splits "64MB" into "64" and "mb"; nothing when it does not start with a digit.
std::optional<std::pair<std::string, std::string>> NumberAndUnit(const std::string& text) {
  // The rest is taken unchecked: "1.5M" splits into "1" and ".5m", which the callers then reject
  // as a unit.
  const auto digitsEnd = std::find_if(text.begin(), text.end(), [](unsigned char c) { return !std::isdigit(c); });
  if (digitsEnd == text.begin()) return std::nullopt;
  return std::make_pair(std::string(text.begin(), digitsEnd), Lower(std::string(digitsEnd, text.end())));
}

}  // namespace

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  const auto parts = NumberAndUnit(text);
  if (!parts) return std::nullopt;
  constexpr std::array<std::pair<const char*, int>, 11> kUnits{{
      {"", 0}, {"b", 0}, {"k", 10}, {"kb", 10}, {"kib", 10}, {"m", 20}, {"mb", 20}, {"mib", 20},
      {"g", 30}, {"gb", 30}, {"gib", 30},
  }};
  const auto unit = std::find_if(kUnits.begin(), kUnits.end(), [&](const auto& u) { return parts->second == u.first; });
  if (unit == kUnits.end()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t number = 0;
  for (const char digit : parts->first) {
    const auto value = static_cast<std::uint64_t>(digit - '0');
    // Tested before multiplying, since unsigned overflow wraps silently: 18446744073709551616
    // stops at its last digit, as 1844674407370955161 exceeds (kMax - 6) / 10.
    if (number > (kMax - value) / 10) return std::nullopt;
    number = number * 10 + value;
  }
  // The shift would drop high bits unnoticed; with "g" the largest number accepted is 17179869183.
  if (number > (kMax >> unit->second)) return std::nullopt;
  return number << unit->second;
}

std::optional<std::string> WithoutMegabyteUnit(const std::string& text) {
  const auto parts = NumberAndUnit(text);
  if (!parts) return text;  // not a number: "auto", or a name the caller rejects as it is
  if (parts->second.empty() || parts->second == "m" || parts->second == "mb" || parts->second == "mib") {
    // The digits stay as typed, without a range check: "064MB" gives "064".
    return parts->first;
  }
  return std::nullopt;
}

}  // namespace kallowen::cli
