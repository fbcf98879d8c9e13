/*
 * Supplies tests with scratch folders, byte-level file access and generated disk contents.
 * PatternBytes is the common source: it fills the stick file and the FATX image from fixed seeds,
 * so each run sees the same data, and the special parts are then laid over the pattern.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kallowen::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("kallowen-test-" + std::to_string(random()) + std::to_string(random()));
    // False means the name is already taken, so the object adopts, and later deletes, only a
    // folder it created itself.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // With an error_code, a removal that fails is reported there instead of thrown out of a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> bytes(count);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  // A read that meets the end of the file keeps only what arrived: 20 bytes asked for at offset 90
  // of a 100-byte file give 10.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string MakeStickFile(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& head) {
  std::vector<std::uint8_t> bytes = PatternBytes(kStickFileBytes, 3);
  // `head` must not be longer than kStickFileBytes, since the copy does not check.
  std::copy(head.begin(), head.end(), bytes.begin());
  WriteFileBytes(dir.File(name), bytes);
  return dir.File(name);
}

std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>((state >> 16) | 1);  // never zero
  }
  return bytes;
}

void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  // 0x4B414C57 is stored as 57 4C 41 4B; the vector must already reach `at` + 4.
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> ExpandedLayoutOf(const std::vector<std::uint8_t>& image, std::uint64_t gap) {
  constexpr std::size_t kHead = 8192;
  std::vector<std::uint8_t> out(image.size() + static_cast<std::size_t>(gap), 0);
  // `image` needs at least 8192 bytes. With 12288 bytes and a gap of 4096, the result has 16384,
  // and image byte 8192 lands at 12288.
  std::copy_n(image.begin(), kHead, out.begin());
  std::copy(image.begin() + kHead, image.end(), out.begin() + static_cast<std::ptrdiff_t>(kHead + gap));
  return out;
}

std::vector<std::uint8_t> FatxImage(std::size_t bytes) {
  std::vector<std::uint8_t> image = PatternBytes(bytes, 7);
  // Clears header and table before the fields go in; the pattern survives only from 0x2000 on.
  std::fill(image.begin(), image.begin() + std::min<std::size_t>(bytes, 0x2000), 0);
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    // The bound lets a short image cut a field off: with 6 bytes in all, the volume id at 4 gets
    // only its two low bytes.
    for (int i = 0; i < 4 && at + i < bytes; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  const char signature[] = {'F', 'A', 'T', 'X'};
  for (std::size_t i = 0; i < 4 && i < bytes; ++i) image[i] = static_cast<std::uint8_t>(signature[i]);
  put32(4, 0x4B414C57);  // volume id
  put32(8, 32);          // sectors per cluster
  put32(12, 1);          // root directory cluster
  // FAT16 at 0x1000: entry 0 media 0xFFF8, entry 1 (root) end of chain.
  put32(0x1000, 0xFFFFFFF8);
  return image;
}

}  // namespace kallowen::testing
