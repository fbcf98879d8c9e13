#pragma once

#include <cstdint>
#include <span>

namespace kallowen {

// What the first bytes of an input say it is. A stick takes a FATX volume;
// a packed download is the commonest wrong input, so it is named.
enum class ImageKind {
  Fatx,     // starts with the FATX signature
  Gzip,     // 1F 8B
  Xz,       // FD '7zXZ' 00
  Zstd,     // 28 B5 2F FD
  Zip,      // 'PK' 03 04 (or the empty and spanned archives' 05 06, 07 08)
  Unknown,  // none of these
};

ImageKind RecogniseImage(std::span<const std::uint8_t> head);

// Whether `head` begins as a whole ZIP archive does: a local file header
// ('PK' 03 04), or the end record alone of an empty archive ('PK' 05 06). A
// spanned archive's first part ('PK' 07 08) is none: it cannot be read alone.
bool IsZipHead(std::span<const std::uint8_t> head);

}  // namespace kallowen
