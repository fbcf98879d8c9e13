// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/fatx/format.h"
#include "core/fatx_time.h"

namespace kallowen {

// One directory entry as the volume holds it.
struct FatxEntry {
  std::string name;  // the stored bytes; show them through EscapeForDisplay
  std::uint8_t attributes = 0;
  std::uint32_t firstCluster = 0;  // 0 for an empty file
  std::uint32_t sizeBytes = 0;     // 0 for a folder
  FatxTimes times;

  bool IsFolder() const { return (attributes & kFatxFolder) != 0; }
};

using FatxEntryBytes = std::array<std::uint8_t, kFatxDirectoryEntryBytes>;
using FatxEntrySpan = std::span<const std::uint8_t, kFatxDirectoryEntryBytes>;

enum class FatxSlotKind {
  InUse,
  Deleted,  // kFatxDeletedMark: may be reused
  End,      // 0x00 or 0xFF: no more entries here or after
  Unusable, // a length byte that is none of the above and no name length: neither listed nor reused
};

FatxSlotKind KindOfSlot(std::uint8_t lengthByte);
FatxEntry DecodeEntry(FatxEntrySpan bytes);
FatxEntryBytes EncodeEntry(const FatxEntry& entry);
// A slot's stored bytes with the deleted mark in place of the name length.
FatxEntryBytes DeletedSlot(FatxEntrySpan stored);

// Is `name` one a new entry may have: 1 … 42 bytes of letters, digits, space
// and ! # $ % & ' ( ) - . @ [ ] ^ _ ` { } ~ (and not "." or "..")?
bool IsValidFatxName(std::string_view name);
// The key names (or paths) compare under, as the console's FATX compares them:
// ASCII letters regardless of case, every other byte as it is. Two names clash
// in a folder exactly when their keys are equal, so a key is what maps and sets
// of names are indexed by.
std::string FatxNameKey(std::string_view name);
// FatxNameKey(a) == FatxNameKey(b), without building the keys.
bool SameFatxName(std::string_view a, std::string_view b);

}  // namespace kallowen
