#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/layout_writer.h"
#include "core/outcome.h"

namespace kallowen {

// A C byte stream that reports every failure as an Outcome, and the few calls
// whose spelling differs between platforms. Paths are UTF-8 on every platform.
class StdioFile final : public ByteSink {
 public:
  enum class Kind { Missing, Regular, Directory, BlockDevice, Other };

  StdioFile() = default;
  ~StdioFile() override;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  // `mode` is one of "rb", "r+b" or "w+b".
  Outcome Open(const std::string& path, const char* mode);

  // Takes over an open descriptor as a stream for reading and writing; closes
  // the descriptor if that fails.
  Outcome Adopt(int descriptor, const std::string& path);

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

// Creates `path` for writing, failing if anything by that name exists (a
// symbolic link included). When `like` names an existing file the new one
// has its permission bits from the start, and its owner and group where the
// process may give them; all set through the descriptor, never by name.
// Otherwise it gets the usual mode of a new file.
Outcome CreateLike(StdioFile& file, const std::string& path, const FileFacts& like);

// Renames `from` over `to`, replacing it in one step.
Outcome RenameOver(const std::string& from, const std::string& to);

void RemoveFile(const std::string& path);

// `path` with its symbolic links resolved; `path` itself where that fails.
std::string ResolveLinks(const std::string& path);

// Makes a rename inside `directory` durable. Best effort: returns nothing.
void SyncDirectory(const std::string& directory);

// The longest file name (one path component) the file systems take, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

}  // namespace kallowen
