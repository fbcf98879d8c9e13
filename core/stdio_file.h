#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/byte_sink.h"
#include "core/outcome.h"

namespace kallowen {

// A C byte stream that reports every failure as an Outcome, and the few calls
// on paths that every platform has. Paths are UTF-8 on every platform; the
// definitions are per platform (stdio_file_posix.cpp, stdio_file_windows.cpp)
// where the system's calls differ.
class StdioFile final : public ByteSink {
 public:
  enum class Kind { Missing, Regular, Directory, BlockDevice, Other };

  StdioFile() = default;
  ~StdioFile() override;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  // `mode` is one of "rb", "r+b" or "w+b".
  Outcome Open(const std::string& path, const char* mode);

  // Opens a regular file to read ("rb"). Anything else is refused before a
  // byte is read and without waiting on the open (a FIFO with no writer): a
  // folder as NotAByteStream, a FIFO, socket or device as SpecialFile. With
  // `followLink` false a symbolic link is refused as SymbolicLink (POSIX; on
  // Windows the open follows it).
  Outcome OpenRegular(const std::string& path, bool followLink);

  // Takes over an open descriptor as a stream in `mode` ("rb", "wb" or "w+b",
  // as the descriptor was opened); closes the descriptor if that fails.
  Outcome Adopt(int descriptor, const std::string& path, const char* mode = "w+b");

  // What the open stream is; for a regular file also its length.
  Kind StreamKind(std::uint64_t& regularBytes) const;

  // Length by seeking to the end; the position is back at 0 afterwards.
  Outcome LengthBySeeking(std::uint64_t& bytes);

  // Reads until `bytes` are in or the stream ends; `got` tells how many arrived.
  Outcome Read(std::uint8_t* into, std::uint64_t bytes, std::uint64_t& got);

  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

  // Reads all of `into` from `offset`; fewer bytes (the end of the file) is a failure.
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into);

  // fflush, then the system's flush to the disk. Devices that cannot be
  // synchronised (character devices, pipes) count as flushed once fflush succeeds.
  Outcome Flush();

  // fclose; its error is a failure.
  Outcome Close();

  const std::string& Path() const { return path_; }

 private:
  Outcome SeekTo(std::uint64_t offset);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint64_t position_ = 0;
};

// What a path names, following symbolic links, and the facts a replacement of
// it keeps.
struct FileFacts {
  StdioFile::Kind kind = StdioFile::Kind::Missing;
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};
FileFacts FactsOfPath(const std::string& path);

inline StdioFile::Kind KindOfPath(const std::string& path) { return FactsOfPath(path).kind; }

// Whether both paths name one existing file (same device and inode; on
// Windows the same volume serial number and file index), links followed.
bool IsSameFile(const std::string& a, const std::string& b);

// The longest file name (one path component) the file systems take, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

}  // namespace kallowen
