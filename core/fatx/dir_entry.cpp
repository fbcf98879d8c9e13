// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/dir_entry.h"

#include <algorithm>
#include <string_view>

namespace kallowen {
namespace {

// Where each field of a directory entry lies.
constexpr std::size_t kLengthAt = 0;
constexpr std::size_t kAttributesAt = 1;
constexpr std::size_t kNameAt = 2;
constexpr std::size_t kFirstClusterAt = 44;
constexpr std::size_t kSizeAt = 48;
constexpr std::size_t kModifiedAt = 52;
constexpr std::size_t kCreatedAt = 56;
constexpr std::size_t kAccessedAt = 60;
// The name field ends where the first cluster begins (2 + 42 = 44), and the last stamp ends the
// entry (60 + 4 = 64).
static_assert(kNameAt + kFatxMaxNameBytes == kFirstClusterAt);
static_assert(kAccessedAt + 4 == kFatxDirectoryEntryBytes);

constexpr std::string_view kNamePunctuation = " !#$%&'()-.@[]^_`{}~";

// Spelled out for ASCII, so the result does not depend on the locale and bytes above 0x7F stay as
// they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The date comes first on the medium, then the time, 16 bits each.
FatxStamp StampAt(const std::uint8_t* at) { return {ReadLe16(at), ReadLe16(at + 2)}; }
void PutStamp(std::uint8_t* at, FatxStamp stamp) {
  WriteLe16(at, stamp.date);
  WriteLe16(at + 2, stamp.time);
}

}  // namespace

bool IsValidFatxName(std::string_view name) {
  if (name.empty() || name.size() > kFatxMaxNameBytes || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // Explicit ranges refuse bytes above 0x7F whether `char` is signed or not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kNamePunctuation.find(c) != std::string_view::npos;
  });
}

std::string FatxNameKey(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), Lower);
  return key;
}

bool SameFatxName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes of `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

FatxSlotKind KindOfSlot(std::uint8_t lengthByte) {
  // The markers are tested before the length limit because 0xFF and 0xE5 are also above 42; what
  // is left above it, such as 43, is unusable.
  if (IsFatxListingEnd(lengthByte)) return FatxSlotKind::End;
  if (lengthByte == kFatxDeletedMark) return FatxSlotKind::Deleted;
  if (lengthByte > kFatxMaxNameBytes) return FatxSlotKind::Unusable;
  return FatxSlotKind::InUse;
}

FatxEntry DecodeEntry(FatxEntrySpan bytes) {
  FatxEntry entry;
  // Keeps the name inside its field whatever the length byte says: a deleted slot's 0xE5 (229)
  // yields all 42 bytes, filler included.
  const std::size_t length = std::min<std::size_t>(bytes[kLengthAt], kFatxMaxNameBytes);
  entry.attributes = bytes[kAttributesAt];
  entry.name.assign(reinterpret_cast<const char*>(&bytes[kNameAt]), length);
  entry.firstCluster = ReadLe32(&bytes[kFirstClusterAt]);
  entry.sizeBytes = ReadLe32(&bytes[kSizeAt]);
  entry.times = {StampAt(&bytes[kModifiedAt]), StampAt(&bytes[kCreatedAt]), StampAt(&bytes[kAccessedAt])};
  return entry;
}

FatxEntryBytes EncodeEntry(const FatxEntry& entry) {
  FatxEntryBytes bytes{};
  bytes.fill(0xFF);  // the name's unused bytes, as the console leaves them
  // The name must be at most 42 bytes: the copy below has no bound of its own and would run into
  // the first cluster's field.
  bytes[kLengthAt] = static_cast<std::uint8_t>(entry.name.size());
  bytes[kAttributesAt] = entry.attributes;
  std::copy(entry.name.begin(), entry.name.end(), bytes.begin() + kNameAt);
  WriteLe32(&bytes[kFirstClusterAt], entry.firstCluster);
  WriteLe32(&bytes[kSizeAt], entry.sizeBytes);
  PutStamp(&bytes[kModifiedAt], entry.times.modified);
  PutStamp(&bytes[kCreatedAt], entry.times.created);
  PutStamp(&bytes[kAccessedAt], entry.times.accessed);
  return bytes;
}

FatxEntryBytes DeletedSlot(FatxEntrySpan stored) {
  FatxEntryBytes bytes{};
  std::copy(stored.begin(), stored.end(), bytes.begin());
  // Only this byte changes, so the rest of the entry stays readable but the old name's length is
  // lost.
  bytes[kLengthAt] = kFatxDeletedMark;
  return bytes;
}

}  // namespace kallowen
