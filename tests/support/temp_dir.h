#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kallowen::testing {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// `count` bytes of a file or device from `offset` (fewer where it ends).
std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset, std::size_t count);

// A file standing in for a stick: kStickFileBytes of patterned bytes that
// start with `head`, named `name` in `dir`. Returns its path.
inline constexpr std::size_t kStickFileBytes = 1 << 20;
std::string MakeStickFile(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& head);

// `count` bytes that differ from their neighbours and from zero, so a shifted,
// dropped or zeroed run shows.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed = 1);

// Puts `value` at `at`, least significant byte first, as FATX stores numbers.
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

// The bytes a target must hold after an expanded write of `image` with `gap`
// zero bytes after its 8192-byte head: built independently of the writer.
std::vector<std::uint8_t> ExpandedLayoutOf(const std::vector<std::uint8_t>& image, std::uint64_t gap);

// A minimal FATX head: signature, volume id, 32 sectors per cluster, root
// cluster 1, and a 16-bit FAT whose first entries are 0xFFF8 and 0xFFFF,
// followed by a patterned data area; `bytes` in all.
std::vector<std::uint8_t> FatxImage(std::size_t bytes);

}  // namespace kallowen::testing
