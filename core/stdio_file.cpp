// SPDX-License-Identifier: GPL-3.0-or-later
// The part of StdioFile that is the same everywhere: the C stream calls. What
// a platform spells its own way is in stdio_file_posix.cpp and
// stdio_file_windows.cpp.
#include "core/stdio_file.h"

#include <cerrno>
#include <cstdlib>

#include "core/stdio_file_system.h"

namespace kallowen {

using namespace stdio_system;

// An error from this fclose is lost; a caller that has written must call Close to learn of it.
StdioFile::~StdioFile() {
  if (file_ != nullptr) std::fclose(file_);
}

Outcome StdioFile::Open(const std::string& path, const char* mode) {
  path_ = path;
  position_ = 0;
  // Cleared so that the number reported comes from this call and not from an earlier one.
  errno = 0;
  file_ = OpenStream(path, mode);
  if (file_ == nullptr) return OpenFailure(path, errno);
  return Outcome::Success();
}

Outcome StdioFile::Adopt(int descriptor, const std::string& path, const char* mode) {
  path_ = path;
  position_ = 0;
  errno = 0;
  file_ = StreamOf(descriptor, mode);
  if (file_ != nullptr) return Outcome::Success();
  // Kept before the descriptor is closed, because closing may overwrite errno.
  const int error = errno;
  CloseDescriptor(descriptor);
  return Outcome::Failure(Status::OpenFailed, path, error);
}

Outcome StdioFile::LengthBySeeking(std::uint64_t& bytes) {
  bytes = 0;
  errno = 0;
  // `bytes` stays 0 on each failure path; it is set only after the stream is back at the start.
  if (SeekFile(file_, 0, SEEK_END) != 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  const std::int64_t end = TellFile(file_);
  if (end < 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  if (SeekFile(file_, 0, SEEK_SET) != 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  bytes = static_cast<std::uint64_t>(end);
  position_ = 0;
  return Outcome::Success();
}

// `got` and position_ advance with each piece that arrives, so both are right even when a later
// piece fails. Reaching the end of the stream is a success with `got` below `bytes`; a caller that
// needs everything must compare them, as ReadAt does.
Outcome StdioFile::Read(std::uint8_t* into, std::uint64_t bytes, std::uint64_t& got) {
  got = 0;
  while (got < bytes) {
    errno = 0;
    const std::size_t n = std::fread(into + got, 1, static_cast<std::size_t>(bytes - got), file_);
    got += n;
    position_ += n;
    if (n == 0) {
      // fread returns 0 both for an error and at the end; only ferror tells the two apart.
      if (std::ferror(file_)) return Outcome::Failure(Status::ReadFailed, path_, errno);
      break;  // end of stream
    }
  }
  return Outcome::Success();
}

Outcome StdioFile::SeekTo(std::uint64_t offset) {
  if (offset == position_) return Outcome::Success();
  errno = 0;
  if (SeekFile(file_, offset, SEEK_SET) != 0) return Outcome::Failure(Status::SeekFailed, path_, errno);
  // Changed only after the seek worked, as the next call compares its offset with this value.
  position_ = offset;
  return Outcome::Success();
}

Outcome StdioFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (Outcome outcome = SeekTo(offset); !outcome.ok()) return outcome;
  errno = 0;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_);
  // Counts what the stream accepted, so position_ also follows a short write.
  position_ += written;
  if (written != bytes.size()) return Outcome::Failure(Status::WriteFailed, path_, errno);
  return Outcome::Success();
}

Outcome StdioFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (Outcome outcome = SeekTo(offset); !outcome.ok()) return outcome;
  std::uint64_t got = 0;
  if (Outcome outcome = Read(into.data(), into.size(), got); !outcome.ok()) return outcome;
  // No error number is passed, since running out of file is not a system error.
  if (got != into.size()) return Outcome::Failure(Status::ReadFailed, path_);
  return Outcome::Success();
}

Outcome StdioFile::Flush() {
  errno = 0;
  // A buffered write that fails (a full disk) shows up here.
  if (std::fflush(file_) != 0) return Outcome::Failure(Status::WriteFailed, path_, errno);
  // Cleared again because the next condition decides by errno, which must come from SyncFile
  // alone. The fflush has to go first: the system can only sync what the stream has handed over.
  errno = 0;
  if (SyncFile(file_) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return Outcome::Failure(Status::FlushFailed, path_, errno);
  }
  return Outcome::Success();
}

Outcome StdioFile::Close() {
  if (file_ == nullptr) return Outcome::Success();
  errno = 0;
  const int result = std::fclose(file_);
  // Done whatever fclose returned, as the stream is gone either way. It keeps the destructor from
  // closing it twice and makes a second Close a harmless success.
  file_ = nullptr;
  if (result != 0) return Outcome::Failure(Status::FlushFailed, path_, errno);
  return Outcome::Success();
}

}  // namespace kallowen
