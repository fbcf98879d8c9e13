#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "volume/raw_volume.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

// The most one ReadFile or WriteFile call moves; a multiple of every sector size.
constexpr std::uint64_t kMaxTransferBytes = 64u << 20;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// Reads at `offset` on a synchronous handle; the end of the volume or file is
// a success with fewer bytes.
bool ReadSome(HANDLE handle, std::uint64_t offset, std::uint8_t* into, std::uint64_t bytes, DWORD& got) {
  OVERLAPPED overlapped = At(offset);
  got = 0;
  if (ReadFile(handle, into, static_cast<DWORD>(bytes), &got, &overlapped)) return true;
  return GetLastError() == ERROR_HANDLE_EOF;
}

// The one read loop: whole transfers until `into` is full or the volume ends.
Outcome ReadAll(HANDLE handle, const std::string& path, std::uint64_t offset, std::span<std::uint8_t> into,
                std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const std::uint64_t want = std::min<std::uint64_t>(into.size() - got, kMaxTransferBytes);
    DWORD n = 0;
    if (!ReadSome(handle, offset + got, into.data() + got, want, n)) {
      return Outcome::WindowsFailure(Status::ReadFailed, path, GetLastError());
    }
    got += n;
    if (n < want) break;  // the end of the volume
  }
  return Outcome::Success();
}

// Writes all of `bytes` at `offset`; a write that stops short is a full device.
bool WriteAll(HANDLE handle, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  OVERLAPPED overlapped = At(offset);
  DWORD written = 0;
  if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, &overlapped)) return false;
  if (written == count) return true;
  SetLastError(ERROR_DISK_FULL);
  return false;
}

}  // namespace

RawVolume::~RawVolume() {
  if (IsOpen()) CloseHandle(Handle(handle_));
}

Outcome RawVolume::Adopt(std::intptr_t adopted, const std::string& path, Access access) {
  if (IsOpen()) (void)Close();
  Forget(path);
  windows::QuietDriveErrors quiet;
  const HANDLE handle = Handle(adopted);
  // Consoles, pipes and the like (and, under Wine, a letter with no device behind it).
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Outcome::Failure(Status::NotAByteStream, path);
  }
  if (windows::IsDevicePath(path)) {
    if (access == Access::ExclusiveUpdate) {
      if (Outcome taken = windows::TakeVolumeForUpdate(handle, path); !taken.ok()) {
        CloseHandle(handle);
        return taken;
      }
    }
    medium_ = windows::MediumOfVolume(handle);
    sizeBytes_ = windows::VolumeLength(handle);
    alignBytes_ = windows::SectorBytes(handle);
  } else {
    medium_ = windows::MediumOfFile(handle);
    LARGE_INTEGER size{};
    sizeBytes_ = GetFileSizeEx(handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  }
  // An unbuffered handle takes aligned reads into aligned memory only; the
  // opener is trusted to have opened it so (Windows does not say). A volume
  // is aligned to its sectors already; a file is read-only in this mode.
  direct_ = access == Access::UncachedRead;
  if (direct_ && alignBytes_ == 1) alignBytes_ = kDirectAlignBytes;
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return Outcome::Success();
}

// Raw volumes move whole sectors at sector offsets only, and unbuffered
// handles want aligned memory as well: such reads go through an aligned
// buffer in whole blocks. Other files read straight into the caller's memory.
Outcome RawVolume::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  const HANDLE handle = Handle(handle_);
  if (alignBytes_ == 1) return ReadAll(handle, path_, offset, into, got);
  // Whole blocks must not reach past the end of a volume of known length.
  if (windows::IsDevicePath(path_) && sizeBytes_ > 0) {
    got = 0;
    if (offset >= sizeBytes_) return Outcome::Success();
    into = into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), sizeBytes_ - offset)));
  }
  return ReadThroughAlignedBuffer(bounce_, alignBytes_, offset, into, got,
                                  [&](std::uint64_t at, std::span<std::uint8_t> blocks, std::size_t& n) {
                                    return ReadAll(handle, path_, at, blocks, n);
                                  });
}

// As ReadAt: a partial sector at either end is read, patched and written back whole.
Outcome RawVolume::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const std::uint64_t unit = alignBytes_;
  std::vector<std::uint8_t> sector;
  std::uint64_t done = 0;
  while (done < bytes.size()) {
    const std::uint64_t position = offset + done;
    const std::uint64_t remaining = bytes.size() - done;
    const std::uint64_t skip = position % unit;
    if (skip != 0 || remaining < unit) {
      sector.resize(static_cast<std::size_t>(unit));
      DWORD n = 0;
      if (!ReadSome(Handle(handle_), position - skip, sector.data(), unit, n)) {
        return Outcome::WindowsFailure(Status::WriteFailed, path_, GetLastError());
      }
      // A sector that is not all there lies past the end of the volume.
      if (n < unit) return Outcome::WindowsFailure(Status::WriteFailed, path_, ERROR_DISK_FULL);
      const std::uint64_t take = std::min(unit - skip, remaining);
      std::memcpy(sector.data() + skip, bytes.data() + done, static_cast<std::size_t>(take));
      if (!WriteAll(Handle(handle_), position - skip, sector.data(), unit)) {
        return Outcome::WindowsFailure(Status::WriteFailed, path_, GetLastError());
      }
      done += take;
      continue;
    }
    const std::uint64_t whole = std::min(remaining - remaining % unit, kMaxTransferBytes);
    if (!WriteAll(Handle(handle_), position, bytes.data() + done, whole)) {
      return Outcome::WindowsFailure(Status::WriteFailed, path_, GetLastError());
    }
    done += whole;
  }
  return Outcome::Success();
}

Outcome RawVolume::Flush() {
  if (!FlushFileBuffers(Handle(handle_))) return Outcome::WindowsFailure(Status::FlushFailed, path_, GetLastError());
  return Outcome::Success();
}

// Windows has no writeback of a range: each run is flushed whole.
Outcome RawVolume::PaceWrite(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) { return Flush(); }

Outcome RawVolume::Close() {
  if (!IsOpen()) return Outcome::Success();
  const HANDLE handle = Handle(handle_);
  handle_ = kNoHandle;
  if (!CloseHandle(handle)) return Outcome::WindowsFailure(Status::FlushFailed, path_, GetLastError());
  return Outcome::Success();
}

// Written with FlushFileBuffers already; see raw_volume.h.
Outcome RawVolume::PrepareReadBack() { return Outcome::Success(); }

// FSCTL_LOCK_VOLUME and FSCTL_DISMOUNT_VOLUME come with the exclusive open.
bool ExclusiveOpenActsOnMedium() { return true; }

}  // namespace kallowen
