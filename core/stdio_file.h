#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/layout_writer.h"
#include "core/outcome.h"

namespace kallowen {

// A C byte stream that reports every failure as an Outcome, and the few calls
// whose spelling differs between platforms.
class StdioFile final : public ByteSink {
 public:
  enum class Kind { Missing, Regular, Directory, Other };

  StdioFile() = default;
  ~StdioFile() override;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  // `mode` is one of "rb", "r+b", "w+b", or "wxb" (create, failing if it exists).
  Outcome Open(const std::string& path, const char* mode);

  // What the open stream is; for a regular file also its length.
  Kind StreamKind(std::uint64_t& regularBytes) const;

  // Length by seeking to the end; the position is back at 0 afterwards.
  Outcome LengthBySeeking(std::uint64_t& bytes);

  // Reads until `bytes` are in or the stream ends; `got` tells how many arrived.
  Outcome Read(std::uint8_t* into, std::uint64_t bytes, std::uint64_t& got);

  Outcome WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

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

// What `path` names, following symbolic links.
StdioFile::Kind KindOfPath(const std::string& path);

// Makes a rename inside `directory` durable. Best effort: returns nothing.
void SyncDirectory(const std::string& directory);

}  // namespace kallowen
