/*
 * Packs a folder tree into a ZIP archive entry by entry, and maps the file names in an archive to
 * their sizes.
 */
#include "tests/ui/win32/saves_zip.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/stdio_file.h"
#include "core/zip/zip_file.h"
#include "core/zip/zip_reader.h"
#include "core/zip/zip_writer.h"

namespace kallowen::testing {

bool ZipSavePack(const std::filesystem::path& folder, const std::string& zipPath, zip::DosStamp stamp) {
  StdioFile file;
  if (!file.Open(zipPath, "w+b").ok()) return false;
  zip::ZipWriter writer(file, zipPath);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Generic form puts forward slashes between the parts, as ZIP names need, so a\b.bin on
    // Windows becomes a/b.bin.
    const std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    // Folders get their own entries, so empty ones are kept too.
    if (entry.is_directory()) {
      if (!writer.AddFolder(name, stamp).ok()) return false;
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (!writer.BeginFile(name, stamp).ok() || !writer.Write(bytes).ok() || !writer.EndFile().ok()) return false;
  }
  return writer.Finish().ok();
}

std::map<std::string, std::uint64_t> ZipFileSizes(const std::string& zipPath) {
  zip::FileSource source;
  zip::ZipReader reader;
  std::map<std::string, std::uint64_t> sizes;
  // A failed open gives the same empty map as an archive without files.
  if (!source.Open(zipPath).ok() || !reader.Open(source, zipPath).ok()) return sizes;
  for (const zip::ZipEntry& entry : reader.Entries()) {
    // If a name occurs twice, the later entry's size replaces the earlier.
    if (!entry.isFolder) sizes[entry.name] = entry.sizeBytes;
  }
  return sizes;
}

}  // namespace kallowen::testing
