/*
 * Turns the bytes of a metadata file into the value of one key, builds such a file, and checks a
 * folder name. Reading first decodes the whole input to code points: a byte-order mark picks the
 * decoder and is cut off, and without one a guess from the zero bytes decides. Sequences that
 * cannot be decoded become a marker instead of stopping the read, so damage in one line does not
 * hide a good value in another. The line search then works on code points alone, whatever the
 * encoding was, and only the chosen value is turned into UTF-8.
 */
#include "core/saves/save_meta.h"

#include <algorithm>
#include <vector>

#include "core/utf16.h"

namespace kallowen {
namespace {

// Lies above 0x10FFFF and above anything the decoders can compute (at most 0x1FFFFF from four
// UTF-8 bytes), so it cannot be mistaken for a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

bool IsBom16(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE; }
bool IsBom8(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// Without a mark: UTF-16LE when most high bytes of the pairs are zero (ASCII
// text in UTF-16), otherwise 8-bit text.
bool LooksLikeUtf16(std::span<const std::uint8_t> bytes) {
  std::size_t zeros = 0;
  for (std::size_t at = 1; at < bytes.size(); at += 2) zeros += bytes[at] == 0;
  // Half of the pairs is enough. "Name" in UTF-16LE has 8 bytes and 4 zero high bytes, so 8 >= 4
  // holds; as 8-bit text it has none, and 0 >= 2 fails. The size test keeps empty input, where 0
  // >= 0 would hold, out of the UTF-16 branch.
  return bytes.size() >= 2 && zeros * 2 >= bytes.size() / 2;
}

std::vector<char32_t> DecodeUtf16(std::span<const std::uint8_t> bytes) {
  std::vector<char32_t> out;
  // An odd last byte is dropped, since a unit needs both its bytes.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char32_t unit = bytes[at] | bytes[at + 1] << 8;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = bytes[at + 2] | bytes[at + 3] << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? kInvalid : unit);
  }
  return out;
}

std::vector<char32_t> DecodeUtf8(std::span<const std::uint8_t> bytes) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::uint8_t lead = bytes[at];
    // The number of continuation bytes that the lead byte announces; -1 for a byte that cannot
    // start a sequence, such as a stray 0x80.
    const int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || at + more >= bytes.size()) {
      out.push_back(kInvalid);
      ++at;
      continue;
    }
    // The mask leaves the lead byte's payload: 5 bits for one following byte, 4 for two, 3 for
    // three.
    char32_t point = more == 0 ? lead : lead & (0x3F >> more);
    bool sound = true;
    for (int i = 1; i <= more; ++i) {
      if ((bytes[at + i] & 0xC0) != 0x80) sound = false;
      point = point << 6 | (bytes[at + i] & 0x3F);
    }
    out.push_back(sound ? point : kInvalid);
    // After a bad sequence only the lead is skipped, so a line end or an ordinary letter right
    // behind a cut sequence is still decoded on its own.
    at += sound ? more + 1 : 1;
  }
  return out;
}

// The point must be at most 0x10FFFF, which ReadMetaValue checks beforehand. U+00E9 takes the
// second branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool IsLineEnd(char32_t c) { return c == '\r' || c == '\n'; }
char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

std::optional<std::string> ReadMetaValue(std::span<const std::uint8_t> bytes, std::string_view key) {
  std::vector<char32_t> text;
  if (IsBom16(bytes)) {
    text = DecodeUtf16(bytes.subspan(2));
  } else if (IsBom8(bytes)) {
    text = DecodeUtf8(bytes.subspan(3));
  } else {
    text = LooksLikeUtf16(bytes) ? DecodeUtf16(bytes) : DecodeUtf8(bytes);
  }
  for (std::size_t line = 0; line < text.size();) {
    std::size_t end = line;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    // "KEY=" at the line's start, letter case aside; the first such line counts.
    std::size_t at = line;
    while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
    // Strictly greater, so that the position of '=' still lies inside the line. With the key
    // "Name" the '=' must be the fifth character, which rules out both "Names=" and "Name =".
    bool matches = end - at > key.size() && text[at + key.size()] == '=';
    for (std::size_t i = 0; matches && i < key.size(); ++i) {
      matches = Lower(text[at + i]) == Lower(static_cast<unsigned char>(key[i]));
    }
    if (matches) {
      std::size_t first = at + key.size() + 1;
      std::size_t last = end;
      while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == 0)) --last;
      while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
      // Returning here ends the search: a later line with the same key is not consulted when the
      // first one is empty.
      if (first == last) return std::nullopt;
      std::string value;
      for (std::size_t i = first; i < last; ++i) {
        const char32_t c = text[i];
        // One bad character rejects the whole value rather than shortening it. Trailing zeros were
        // trimmed above, but a zero or a tab inside the value fails here.
        if (c == kInvalid || c < 0x20 || c == 0x7F || c > 0x10FFFF) return std::nullopt;
        AppendUtf8(value, c);
      }
      return value;
    }
    // Skips a whole run of line ends, so CR LF counts as one break and blank lines vanish.
    line = end;
    while (line < text.size() && IsLineEnd(text[line])) ++line;
  }
  return std::nullopt;
}

std::string MakeMetaFile(std::string_view key, std::string_view value) {
  std::string out = "\xFF\xFE";
  for (const char16_t unit : Utf16ForDisplay(std::string(key) + "=" + std::string(value) + "\r\n")) {
    // Low byte first. The braces append exactly two characters, so the zero high byte of an ASCII
    // letter is kept: 'N' becomes 4E 00.
    out += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  }
  return out;
}

bool IsTitleId(std::string_view name) {
  return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace kallowen
