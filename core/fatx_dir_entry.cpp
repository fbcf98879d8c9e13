/*
 * Translates between the 64 bytes of a directory entry and FatxEntry, and holds the rules for
 * names. KindOfSlot judges the length byte, which tells a reader whether the slot holds an entry
 * at all; DecodeEntry does not ask that itself. EncodeEntry writes the same offsets that
 * DecodeEntry reads.
 */
#include "core/fatx_dir_entry.h"

#include <algorithm>
#include <string_view>

#include "core/fatx_format.h"

namespace kallowen {
namespace {

constexpr std::string_view kNamePunctuation = " !#$%&'()-.@[]^_`{}~";

// ASCII only, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The date comes first, the time two bytes on.
FatxStamp StampAt(const std::uint8_t* at) { return {ReadLe16(at), ReadLe16(at + 2)}; }
void PutStamp(std::uint8_t* at, FatxStamp stamp) {
  WriteLe16(at, stamp.date);
  WriteLe16(at + 2, stamp.time);
}

}  // namespace

bool IsValidFatxName(std::string_view name) {
  if (name.empty() || name.size() > kFatxMaxNameBytes || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kNamePunctuation.find(c) != std::string_view::npos;
  });
}

bool SameFatxName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The marks are tested before the length limit, or 0xE5 and 0xFF would count as names that are too
// long.
FatxSlotKind KindOfSlot(std::uint8_t lengthByte) {
  if (lengthByte == 0x00 || lengthByte == 0xFF) return FatxSlotKind::End;
  if (lengthByte == kFatxDeletedMark) return FatxSlotKind::Deleted;
  if (lengthByte > kFatxMaxNameBytes) return FatxSlotKind::Unusable;
  return FatxSlotKind::InUse;
}

FatxEntry DecodeEntry(std::span<const std::uint8_t, kFatxEntryBytes> bytes) {
  FatxEntry entry;
  // The clamp keeps the copy inside the name field even for a mark such as 0xE5 (229).
  const std::size_t length = std::min<std::size_t>(bytes[0], kFatxMaxNameBytes);
  entry.attributes = bytes[1];
  entry.name.assign(reinterpret_cast<const char*>(&bytes[2]), length);
  entry.firstCluster = ReadLe32(&bytes[44]);
  entry.sizeBytes = ReadLe32(&bytes[48]);
  entry.times = {StampAt(&bytes[52]), StampAt(&bytes[56]), StampAt(&bytes[60])};
  return entry;
}

// The name must fit bytes 2 to 43, ahead of the first cluster at 44.
std::array<std::uint8_t, kFatxEntryBytes> EncodeEntry(const FatxEntry& entry) {
  std::array<std::uint8_t, kFatxEntryBytes> bytes{};
  bytes.fill(0xFF);  // the name's unused bytes, as the console leaves them
  bytes[0] = static_cast<std::uint8_t>(entry.name.size());
  bytes[1] = entry.attributes;
  std::copy(entry.name.begin(), entry.name.end(), bytes.begin() + 2);
  WriteLe32(&bytes[44], entry.firstCluster);
  WriteLe32(&bytes[48], entry.sizeBytes);
  PutStamp(&bytes[52], entry.times.modified);
  PutStamp(&bytes[56], entry.times.created);
  PutStamp(&bytes[60], entry.times.accessed);
  return bytes;
}

}  // namespace kallowen
