// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/qcow2/qcow2_inflate.h"

#include <zlib.h>

namespace kallowen {

Outcome InflateQcow2Cluster(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> cluster,
                            const std::string& path) {
  z_stream stream{};
  // Negative window bits: raw deflate. 15 takes the 4 KiB window QEMU writes with, and any other.
  if (inflateInit2(&stream, -15) != Z_OK) return Outcome::Failure(Status::Qcow2Damaged, path);
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = cluster.data();
  stream.avail_out = static_cast<uInt>(cluster.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool full = stream.avail_out == 0;
  inflateEnd(&stream);
  // Z_BUF_ERROR with a full cluster: the stream goes on past one cluster's worth, as QEMU allows.
  if (!full || (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK)) {
    return Outcome::Failure(Status::Qcow2Damaged, path);
  }
  return Outcome::Success();
}

}  // namespace kallowen
