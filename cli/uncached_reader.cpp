#include "cli/uncached_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/layout_writer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kallowen::cli {
namespace {

// Direct I/O wants offsets, lengths and memory aligned to the logical block
// size; 4096 is a multiple of every size in use.
constexpr std::size_t kAlign = 4096;
constexpr std::size_t kBounceBytes = kWriteChunkBytes + kAlign;

// No descriptor, and INVALID_HANDLE_VALUE: both are -1.
constexpr std::intptr_t kNoHandle = -1;

#ifdef _WIN32
HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
#endif

}  // namespace

void UncachedReader::AlignedFree::operator()(std::uint8_t* p) const {
  ::operator delete(p, std::align_val_t{kAlign});
}

UncachedReader::UncachedReader()
    : handle_(kNoHandle),
      buffer_(static_cast<std::uint8_t*>(::operator new(kBounceBytes, std::align_val_t{kAlign}))) {}

#ifdef _WIN32

UncachedReader::~UncachedReader() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
}

Outcome UncachedReader::Open(const std::string& path) {
  path_ = path;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Outcome::WindowsFailure(Status::OpenFailed, path, GetLastError());
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  direct_ = true;
  return Outcome::Success();
}

Outcome UncachedReader::ReadAligned(std::uint64_t offset, std::size_t bytes, std::size_t& got) {
  got = 0;
  while (got < bytes) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), buffer_.get() + got, static_cast<DWORD>(bytes - got), &n, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return Outcome::WindowsFailure(Status::ReadFailed, path_, error);
    }
    if (n == 0) break;
    got += n;
  }
  return Outcome::Success();
}

Outcome UncachedReader::ReadPlain(std::uint64_t, std::span<std::uint8_t>, std::size_t& got) {
  got = 0;
  return Outcome::Failure(Status::ReadFailed, path_);  // unbuffered handles only take aligned reads
}

#else

UncachedReader::~UncachedReader() {
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

Outcome UncachedReader::Open(const std::string& path) {
  path_ = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
  direct_ = fd >= 0;
  if (fd < 0 && errno == EINVAL) {
    // The file system takes no direct I/O (tmpfs, some FUSE): drop the pages
    // the write left in the cache, so the reads below go to the device.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  if (fd < 0) return Outcome::Failure(Status::OpenFailed, path, errno);
  handle_ = fd;
  return Outcome::Success();
}

namespace {

// pread until `bytes` are in or the file ends; with direct I/O a read that ends
// inside a block is the end of the file too.
Outcome PreadFully(int fd, const std::string& path, std::uint8_t* into, std::size_t bytes, std::uint64_t offset,
                   std::size_t blockBytes, std::size_t& got) {
  got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(fd, into + got, bytes - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Outcome::Failure(Status::ReadFailed, path, errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got % blockBytes != 0) break;
  }
  return Outcome::Success();
}

}  // namespace

Outcome UncachedReader::ReadAligned(std::uint64_t offset, std::size_t bytes, std::size_t& got) {
  return PreadFully(static_cast<int>(handle_), path_, buffer_.get(), bytes, offset, kAlign, got);
}

Outcome UncachedReader::ReadPlain(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  return PreadFully(static_cast<int>(handle_), path_, into.data(), into.size(), offset, 1, got);
}

#endif

Outcome UncachedReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  if (!direct_) return ReadPlain(offset, into, got);
  got = 0;
  while (got < into.size()) {
    const std::uint64_t want = offset + got;
    const std::uint64_t start = want / kAlign * kAlign;
    const std::size_t skip = static_cast<std::size_t>(want - start);
    const std::size_t need = std::min(into.size() - got, kBounceBytes - skip);
    const std::size_t span = (skip + need + kAlign - 1) / kAlign * kAlign;
    std::size_t read = 0;
    if (Outcome outcome = ReadAligned(start, span, read); !outcome.ok()) return outcome;
    if (read <= skip) break;  // the end of the volume
    const std::size_t useful = std::min(need, read - skip);
    std::memcpy(into.data() + got, buffer_.get() + skip, useful);
    got += useful;
    if (useful < need) break;
  }
  return Outcome::Success();
}

}  // namespace kallowen::cli
