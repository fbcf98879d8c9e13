// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/outcome.h"

namespace kallowen {

// Decompresses one qcow2 compressed cluster: a raw deflate stream (no zlib
// header), inflated until `cluster` is full; bytes after the stream's end
// (the rest of its last sector) are ignored. A stream that breaks off or
// gives less than a cluster is Qcow2Damaged.
Outcome InflateQcow2Cluster(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> cluster,
                            const std::string& path);

}  // namespace kallowen
