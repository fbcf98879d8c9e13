/*
 * Tells an input's format from its leading bytes alone, trying one fixed signature after another
 * and falling back to Unknown when none fits.
 */
#include "core/image_kind.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/fatx/format.h"

namespace kallowen {
namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> magic) {
  // The size test must come first: std::equal reads as many bytes as `magic` has, so a shorter or
  // empty head simply fails to match.
  return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

}  // namespace

ImageKind RecogniseImage(std::span<const std::uint8_t> head) {
  if (StartsWith(head, {kFatxSignature[0], kFatxSignature[1], kFatxSignature[2], kFatxSignature[3]})) {
    return ImageKind::Fatx;
  }
  if (StartsWith(head, {0x1F, 0x8B})) return ImageKind::Gzip;
  if (StartsWith(head, {0xFD, '7', 'z', 'X', 'Z', 0x00})) return ImageKind::Xz;
  if (StartsWith(head, {0x28, 0xB5, 0x2F, 0xFD})) return ImageKind::Zstd;
  if (IsZipHead(head) || StartsWith(head, {'P', 'K', 0x07, 0x08})) return ImageKind::Zip;
  return ImageKind::Unknown;
}

bool IsZipHead(std::span<const std::uint8_t> head) {
  return StartsWith(head, {'P', 'K', 0x03, 0x04}) || StartsWith(head, {'P', 'K', 0x05, 0x06});
}

}  // namespace kallowen
