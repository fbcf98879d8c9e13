// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/format.h"

#include <algorithm>

namespace kallowen {

// Recognises, reads and builds the volume header. A head shorter than the signature is refused
// before any byte is compared. Decoding doesn't test the signature, so a caller has to ask for
// that separately.
bool HasFatxSignature(std::span<const std::uint8_t> head) {
  return head.size() >= kFatxSignature.size() && std::equal(kFatxSignature.begin(), kFatxSignature.end(), head.begin());
}

FatxHeader DecodeFatxHeader(FatxHeaderFields head) {
  return {ReadLe32(&head[4]), ReadLe32(&head[8]), ReadLe32(&head[12])};
}

std::vector<std::uint8_t> EncodeFatxHeader(const FatxHeader& header) {
  // Bytes 18 to 4095 keep this fill.
  std::vector<std::uint8_t> bytes(kFatxHeaderBytes, 0xFF);  // the padding
  std::copy(kFatxSignature.begin(), kFatxSignature.end(), bytes.begin());
  WriteLe32(&bytes[4], header.volumeId);
  WriteLe32(&bytes[8], header.sectorsPerCluster);
  WriteLe32(&bytes[12], header.rootCluster);
  WriteLe16(&bytes[16], 0);  // unknown; 0 on a fresh memory unit
  return bytes;
}

}  // namespace kallowen
