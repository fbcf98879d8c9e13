#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/outcome.h"

namespace kallowen::cli {

// Reads a volume past the system's cache, so what comes back is what the
// device holds. Uses direct I/O where the device or file system allows it;
// elsewhere drops the cached pages first and reads normally.
class UncachedReader {
 public:
  UncachedReader();
  ~UncachedReader();
  UncachedReader(const UncachedReader&) = delete;
  UncachedReader& operator=(const UncachedReader&) = delete;

  Outcome Open(const std::string& path);

  // Up to into.size() bytes at `offset`; fewer only at the end of the volume.
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got);

  bool IsDirect() const { return direct_; }

 private:
  // Reads whole aligned blocks at an aligned offset into the bounce buffer.
  Outcome ReadAligned(std::uint64_t offset, std::size_t bytes, std::size_t& got);
  Outcome ReadPlain(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got);

  struct AlignedFree {
    void operator()(std::uint8_t* p) const;
  };
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
  std::string path_;
  bool direct_ = false;
  std::unique_ptr<std::uint8_t, AlignedFree> buffer_;
};

}  // namespace kallowen::cli
