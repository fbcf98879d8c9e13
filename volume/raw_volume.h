#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/byte_sink.h"
#include "core/outcome.h"
#include "volume/access.h"
#include "volume/access_context.h"
#include "volume/aligned_buffer.h"

namespace kallowen {

// A byte stream over a whole volume: a block device, or a regular file standing
// in for one. The same verbs on every platform; each platform defines them in
// volume/<platform>/raw_volume_<platform>.cpp.
class RawVolume final : public ByteSink {
 public:
  using Access = kallowen::Access;  // volume/access.h

  RawVolume() = default;
  ~RawVolume() override;  // closes without reporting; call Close() to learn the outcome
  RawVolume(const RawVolume&) = delete;
  RawVolume& operator=(const RawVolume&) = delete;

  // Gets a handle from the context's opener (volume/volume_opener.h), asking
  // the user only where the context lets it, then Adopt. Without a context:
  // the system's own opener, nobody asked.
  Outcome Open(const std::string& path, Access access, const AccessContext& context);

  // Takes over `handle`, already open on `path` for `access` (a file descriptor
  // on Linux, a HANDLE on Windows), and captures medium and size as Open does.
  // The volume owns the handle from here on, failure included: a handle that
  // is no byte stream, or a file another writer has locked, is closed again.
  Outcome Adopt(std::intptr_t handle, const std::string& path, Access access);

  // Reads up to into.size() bytes at `offset`; `got` tells how many arrived.
  // Fewer than asked only at the end of the volume.
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got);

  // Writes all of `bytes` at `offset`; a short write is a failure.
  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

  // Pushes everything written down to the device.
  Outcome Flush();

  // Paces a long write: the run of `bytes` at `offset`, just written, starts
  // on its way to the device, and the run before it (`previousOffset`,
  // `previousBytes`; none when 0) is waited for. The device writes while the
  // next run is prepared, and the system never holds more than two runs the
  // device has not taken, so progress shown is the device's own. Linux: the
  // page cache's writeback of those ranges (sync_file_range); where a file
  // takes none, and on Windows, a Flush. Not a flush of the device's own
  // cache: only Flush says the write is down.
  Outcome PaceWrite(std::uint64_t offset, std::uint64_t bytes, std::uint64_t previousOffset,
                    std::uint64_t previousBytes);

  // After Flush, on a volume open for ExclusiveUpdate: the reads that follow
  // come from the device, past the system's cache, through this same handle,
  // so a read-back keeps the claim taken for the write (nobody else can get
  // in between the last byte written and the last byte read back).
  // Linux: direct I/O switched on for the descriptor, or, where the file
  // system takes none, the cached pages dropped. Windows: the handle of a
  // device is the volume's own and passes no file cache; a file standing in
  // for one is read through the cache.
  Outcome PrepareReadBack();

  // Closes the volume; an error reported by the close is a failure.
  Outcome Close();

  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::string& Path() const { return path_; }
  const MediumId& Medium() const { return medium_; }  // captured by Open
  std::uint64_t SizeBytes() const { return sizeBytes_; }  // captured by Open
  bool IsDirect() const { return direct_; }  // reads bypass the cache (UncachedRead where the system allows)

 private:
  static constexpr std::intptr_t kNoHandle = -1;

  // Back to the state of a volume never opened, `path` kept for the outcomes.
  void Forget(const std::string& path) {
    path_ = path;
    medium_ = {};
    sizeBytes_ = 0;
    alignBytes_ = 1;
    direct_ = false;
  }

  std::intptr_t handle_ = kNoHandle;  // a file descriptor, or a Windows HANDLE
  std::string path_;
  MediumId medium_;
  std::uint64_t sizeBytes_ = 0;
  std::uint32_t alignBytes_ = 1;  // Windows: the unit a read or write moves (a sector; 4096 unbuffered); 1 elsewhere
  bool direct_ = false;
  AlignedBuffer bounce_;  // direct reads land here first; allocated on the first one
};

// Whether taking a volume for ExclusiveUpdate acts on the medium before its
// identity can be compared (Windows locks the volume and dismounts its file
// system). Where it does, a stick write looks with a shared open first, so it
// never disturbs a stick swapped in since the probe; where it does not (Linux:
// a claimed or mounted device refuses the open itself) that open is saved.
bool ExclusiveOpenActsOnMedium();

}  // namespace kallowen
