/*
 * Builds FATX volumes for tests and helps to compare and store them. The builder keeps three
 * things in step: the allocation table, the entries of each folder, and the chain of clusters
 * behind each path. Adding a file or folder claims clusters, links them in the table and puts an
 * entry in the parent, which must already be there. Nothing is laid out as bytes until Bytes() is
 * called, so table values can be altered up to then.
 */
#include "tests/support/fatx_volume.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/fatx/format.h"
#include "core/image_file.h"

namespace kallowen {

void PrintTo(FatxProblem problem, std::ostream* os) {
  static const char* const kNames[] = {
      "MediumTooShort", "NotStickClusters",  "BadRootCluster", "BadMediaEntry",     "ChainPastLastCluster",
      "ChainIntoFreeCluster", "ChainBadEntry", "CrossLinked", "ChainTooShort",     "ChainTooLong",
      "BadEntryLength", "BadName",           "FolderSizeNotZero", "SameNameTwice", "FolderAsFile",
      "UnknownAttributes", "LostClusters",   "LostFolder",        "LostHiddenEntry", "EntryPastLastCluster",
  };
  // The names are looked up by the enum's value, so their order has to follow the enum's. A value
  // past the list, such as 20, prints as FatxProblem(20).
  const auto index = static_cast<std::size_t>(problem);
  *os << (index < std::size(kNames) ? kNames[index] : "FatxProblem(" + std::to_string(index) + ")");
}

}  // namespace kallowen

namespace kallowen::testing {
namespace {

constexpr std::size_t kEntryBytes = kFatxDirectoryEntryBytes;
constexpr std::size_t kEntriesPerCluster = FatxVolumeBuilder::kClusterBytes / kEntryBytes;

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/saves/two.bin" gives "/saves". For "/readme.txt" the slash is at 0 and substr() would give
  // an empty string, which is no folder's key.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FatxVolumeBuilder::FatxVolumeBuilder(std::uint64_t tableBytes, FatxConvention convention)
    : tableBytes_(tableBytes),
      convention_(convention),
      entryBytes_(FatxEntryBytesOfTable(tableBytes)),
      table_(static_cast<std::size_t>(tableBytes / entryBytes_), 0) {
  // Entry 0 belongs to no cluster. Entry 1 is the root folder, a chain of one, which is why
  // allocation starts at cluster 2.
  table_[0] = FatxEntryValuesFor(entryBytes_).media;
  table_[1] = FatxEntryValuesFor(entryBytes_).endOfChain;
  folders_["/"];
  chains_["/"] = {1};
}

FatxVolumeBuilder FatxVolumeBuilder::ForMedium(std::uint64_t mediumBytes, FatxConvention convention) {
  return FatxVolumeBuilder(FatxTableBytesFor(mediumBytes), convention);
}

std::vector<std::uint32_t> FatxVolumeBuilder::Allocate(std::uint32_t count) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (next_ >= table_.size()) throw std::out_of_range("the fixture's table is full");
    // Each cluster is marked as the end when taken and relinked if another follows: three taken
    // from 5 leave 5 pointing to 6, 6 to 7, and 7 as the end.
    if (!chain.empty()) table_[chain.back()] = next_;
    chain.push_back(next_++);
    table_[chain.back()] = FatxEntryValuesFor(entryBytes_).endOfChain;
  }
  return chain;
}

void FatxVolumeBuilder::AddEntry(const std::string& path, std::uint8_t attributes, std::uint32_t first,
                                 std::uint32_t size) {
  const std::string name = path.substr(path.rfind('/') + 1);
  AddRawEntry(ParentOf(path), static_cast<std::uint8_t>(name.size()), name, attributes, first, size);
}

void FatxVolumeBuilder::AddRawEntry(const std::string& folder, std::uint8_t lengthByte, const std::string& name,
                                    std::uint8_t attributes, std::uint32_t firstCluster, std::uint32_t sizeBytes) {
  Folder& parent = folders_.at(folder);
  // A cluster holds 256 entries, so the 257th needs another. An empty folder already has its first
  // cluster, hence the empty() test. Allocate() starts a separate chain, so the new cluster is
  // linked to the old tail by hand.
  if (!parent.entries.empty() && parent.entries.size() % kEntriesPerCluster == 0) {
    std::vector<std::uint32_t>& chain = chains_.at(folder);
    const std::uint32_t more = Allocate(1).front();
    table_[chain.back()] = more;
    chain.push_back(more);
  }
  std::vector<std::uint8_t> entry(kEntryBytes, 0);
  entry[0] = lengthByte;
  entry[1] = attributes;
  // The name stops at 42 bytes so that it cannot run into the first-cluster field at 44. The
  // length byte is set on its own and may disagree with it.
  std::memcpy(entry.data() + 2, name.data(), std::min<std::size_t>(name.size(), 42));
  Put32(entry.data() + 44, firstCluster);
  Put32(entry.data() + 48, sizeBytes);
  parent.entries.push_back(std::move(entry));
}

std::uint32_t FatxVolumeBuilder::AddFolder(const std::string& path) {
  // The folder's own cluster is taken first because its entry has to name it. A full parent then
  // grows by the cluster allocated next.
  chains_[path] = Allocate(1);
  folders_[path];
  AddEntry(path, 0x10, chains_[path].front(), 0);
  return chains_[path].front();
}

std::uint32_t FatxVolumeBuilder::AddFile(const std::string& path, std::uint32_t sizeBytes) {
  // Rounds up: 32768 bytes take two clusters, 32769 take three, and 0 take none, which leaves no
  // front() to read below.
  chains_[path] = Allocate((sizeBytes + kClusterBytes - 1) / kClusterBytes);
  const std::uint32_t first = chains_[path].empty() ? 0 : chains_[path].front();
  AddEntry(path, 0x00, first, sizeBytes);
  return first;
}

std::uint32_t FatxVolumeBuilder::UsedClusters() const {
  return static_cast<std::uint32_t>(std::count_if(table_.begin() + 1, table_.end(), [](auto e) { return e != 0; }));
}

std::vector<std::uint8_t> FatxVolumeBuilder::Bytes() const {
  std::uint32_t lastUsed = 1;
  for (const auto& [path, folder] : folders_) {
    for (const std::uint32_t cluster : chains_.at(path)) lastUsed = std::max(lastUsed, cluster);
  }
  const FatxGeometry geometry = FatxGeometryOf(~std::uint64_t{0}, tableBytes_);
  const std::uint64_t dataOffset = geometry.DataOffset();
  // The start of the next cluster is the end of the last folder's. In StandardVolume() that folder
  // is in cluster 6, so the bytes stop where 7 begins, although files go on to 11.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(geometry.ClusterOffset(lastUsed + 1)), 0);

  std::fill(bytes.begin() + 18, bytes.begin() + kFatxHeaderBytes, 0xFF);
  std::copy(kFatxSignature.begin(), kFatxSignature.end(), bytes.begin());
  Put32(&bytes[4], 0x4B414C57);
  Put32(&bytes[8], SectorsPerClusterOf(convention_));
  Put32(&bytes[12], 1);
  for (std::size_t i = 0; i < table_.size(); ++i) {
    for (std::size_t b = 0; b < entryBytes_; ++b) {
      bytes[static_cast<std::size_t>(kFatxHeaderBytes + entryBytes_ * i + b)] =
          static_cast<std::uint8_t>(table_[i] >> (8 * b));
    }
  }
  // A folder's unused space: 0x00 on a memory unit, 0xFF on a PC library's
  // volume. Its entries fill its clusters in chain order.
  const std::uint8_t unused = convention_ == FatxConvention::MemoryUnit ? 0x00 : 0xFF;
  for (const auto& [path, folder] : folders_) {
    // The place comes from `chains_`, not from the table, so a value set by SetEntry() changes the
    // links without moving a folder's entries.
    const std::vector<std::uint32_t>& chain = chains_.at(path);
    for (const std::uint32_t cluster : chain) {
      auto start = bytes.begin() + static_cast<std::ptrdiff_t>(geometry.ClusterOffset(cluster));
      std::fill(start, start + kClusterBytes, unused);
    }
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
      // Entry 300 goes into slot 44 of the chain's second cluster, wherever that cluster lies.
      const std::uint32_t cluster = chain[i / kEntriesPerCluster];
      const std::uint64_t at = dataOffset + (cluster - 1ull) * kClusterBytes + (i % kEntriesPerCluster) * kEntryBytes;
      std::copy(folder.entries[i].begin(), folder.entries[i].end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  return bytes;
}

FatxVolumeBuilder StandardVolume(std::uint64_t tableBytes, FatxConvention convention) {
  FatxVolumeBuilder volume(tableBytes, convention);
  // The order fixes the cluster numbers: /saves gets 2, two.bin 3 and 4, note.txt 5, deep 6,
  // big.bin 7 to 9, and readme.txt 10 and 11.
  volume.AddFolder("/saves");
  volume.AddFile("/saves/two.bin", 32768);
  volume.AddFile("/saves/note.txt", 100);
  volume.AddFolder("/saves/deep");
  volume.AddFile("/saves/deep/big.bin", 40000);
  volume.AddFile("/empty.bin", 0);
  volume.AddFile("/readme.txt", 16385);
  return volume;
}

std::vector<FatxProblem> ProblemKinds(const FatxCheckResult& result) {
  std::vector<FatxProblem> kinds;
  for (const FatxFinding& finding : result.findings) kinds.push_back(finding.problem);
  // unique() drops only equal neighbours, so the kinds are sorted first.
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  return kinds;
}

void WriteMedium(const std::string& path, const std::vector<std::uint8_t>& volume, std::uint64_t gapBytes,
                 std::uint64_t mediumBytes) {
  auto buffer = std::make_unique<std::uint8_t[]>(volume.size());
  std::copy(volume.begin(), volume.end(), buffer.get());
  WorkingImage image;
  image.Fill(std::move(buffer), static_cast<std::int32_t>(volume.size()));
  if (!WriteImage(image, path, gapBytes).ok()) throw std::runtime_error("cannot write " + path);
  // Comes after the write, as it sets the final length: growing the file adds zeros, while a
  // `mediumBytes` below the written length would cut it.
  std::filesystem::resize_file(path, mediumBytes);
}

}  // namespace kallowen::testing
