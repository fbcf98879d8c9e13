/*
 * Makes what tests of the saves window need: a folder of sample saves, a ZIP of it, and a
 * formatted console disk image. WriteSavePack fills the folder before ZipFolder packs the UDATA in
 * it; UnzipInto and DescribeFiles turn an archive back into text by which two trees can be
 * compared. A failing tool or format comes back as false, so a test can stop there.
 */
#include "tests/ui/forms/save_pack.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "core/disk/format_disk.h"
#include "core/disk/partition_map.h"
#include "tests/ui/forms/xpr_picture.h"
#include "volume/access_context.h"
#include "volume/volume_medium.h"

namespace kallowen::ui::testing {
namespace {

// UTF-16LE with a byte-order mark, as the metadata files are written.
void WriteUtf16(const std::filesystem::path& file, const std::string& asciiText) {
  std::ofstream out(file, std::ios::binary);
  out.put('\xFF').put('\xFE');
  // ASCII only: the high byte is written as zero, so 'N' becomes 4E 00.
  for (char c : asciiText) out.put(c).put('\0');
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void WriteSavePack(const std::filesystem::path& folder) {
  const std::filesystem::path game = folder / "UDATA" / "4d530004";
  const std::filesystem::path save = game / "a1b2c3d4e5f6";
  std::filesystem::create_directories(save);
  WriteUtf16(game / "TitleMeta.xbx", "TitleName=Racing Game\r\n");
  WriteUtf16(save / "SaveMeta.xbx", "Name=Career\r\n");
  WriteBytes(game / "TitleImage.xbx", CheckeredFlagPicture(128));
  WriteBytes(save / "SaveImage.xbx", DiscPicture(64, {30, 80, 220}, {250, 210, 40}));
  std::ofstream data(save / "savedata.dat", std::ios::binary);
  // The i / 251 term keeps the low byte from repeating every 256 bytes: i = 256 gives 1793, low
  // byte 1, where 7 * i alone would give 0 again.
  for (int i = 0; i < 40000; ++i) data.put(static_cast<char>(i * 7 + i / 251));
}

bool ZipFolder(const std::filesystem::path& folder, const std::string& zipPath) {
  // The cd makes the archive's paths start at UDATA/; a relative zipPath would be taken from
  // folder as well.
  const std::string command = "cd " + Quoted(folder.string()) + " && zip -qr " + Quoted(zipPath) + " UDATA";
  return std::system(command.c_str()) == 0;
}

bool UnzipInto(const std::string& zipPath, const std::filesystem::path& folder) {
  const std::string command = "unzip -qo " + Quoted(zipPath) + " -d " + Quoted(folder.string());
  return std::system(command.c_str()) == 0;
}

bool MakeConsoleDiskImage(const std::string& path) {
  std::error_code error;
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(path, kRetailDiskBytes, error);
  if (error) return false;
  VolumeMedium medium;
  if (!medium.Open(path, VolumeMedium::Access::Change, SystemAccess()).ok()) return false;
  std::vector<DiskPartition> formatted;
  const bool made = FormatConsoleDisk(medium, formatted).ok();
  // Close runs whether or not the format worked, and its own failure counts too.
  return medium.Close().ok() && made;
}

std::string DescribeFiles(const std::filesystem::path& folder) {
  // Sorted by path, so the order in which the directory is walked does not matter.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), folder).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string description;
  for (const auto& [path, bytes] : files) {
    // std::hash promises equal values only within one run of the program: compare descriptions, do
    // not store them.
    description += path + " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes)) + "\n";
  }
  return description;
}

}  // namespace kallowen::ui::testing
