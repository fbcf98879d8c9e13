// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/contents/medium_contents.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/disk/console_disk.h"
#include "core/fatx/check.h"
#include "core/fatx/format.h"
#include "core/fatx/volume.h"
#include "core/image_kind.h"
#include "core/saves/saves_listing.h"

namespace kallowen {
namespace {

constexpr std::size_t kScanChunk = 1u << 20;
constexpr std::size_t kSampleBytes = 64u << 10;

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// The unit's FatxVolume reads through this; it never writes.
class ReadOnlyMedium final : public ByteMedium {
 public:
  // Holds only a reference, so the source must outlive this object; IdentifyUnit keeps both within
  // one call.
  explicit ReadOnlyMedium(ByteSource& source) : source_(source) {}
  std::uint64_t SizeBytes() const override { return source_.SizeBytes(); }
  Outcome ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override { return source_.ReadAt(offset, into); }
  // Writing and flushing fail instead of pretending to succeed, so a caller that tried to change
  // the volume would get an error.
  Outcome WriteAt(std::uint64_t, std::span<const std::uint8_t>) override { return Outcome::Failure(Status::ReadOnlyVolume, ""); }
  Outcome Flush() override { return Outcome::Failure(Status::ReadOnlyVolume, ""); }

 private:
  ByteSource& source_;
};

// Fills in the details of a medium that starts with the FATX signature. The check decides between
// damaged, blank and normal; the listing afterwards only adds counts and needs a volume that
// opened.
void IdentifyUnit(ByteSource& source, MediumContents& contents) {
  ReadOnlyMedium medium(source);
  FatxVolume volume;
  FatxCheckResult check;
  const Outcome opened = volume.Open(medium, FatxVolume::Mode::Read);
  if (opened.ok()) {
    check = volume.CheckAtOpen();
  } else {
    // A volume that will not open is checked straight from the source, so its damage can still be
    // reported.
    check = CheckFatx(source);
  }
  if (!check.outcome.ok()) {
    contents.outcome = check.outcome;
    return;
  }
  contents.files = check.files;
  contents.folders = check.folders;
  contents.damage = check.damage;
  const bool consistent = check.Consistent();
  // Damage is tested first: a damaged volume where the check counted no files or folders must not
  // pass for a blank one.
  contents.kind = !consistent ? MediumKind::DamagedUnit
                  : check.files == 0 && check.folders == 0 ? MediumKind::BlankUnit
                                                           : MediumKind::Unit;
  if (!opened.ok()) return;
  std::vector<FatxEntry> root;
  std::vector<GameListing> games;
  // A failed listing is no failure of the identification: the kind and the check's counts stay,
  // and `listed` is not set.
  if (!volume.List("/", root).ok() || !ListSaves(volume, games).ok()) return;
  contents.listed = true;
  contents.games = static_cast<std::uint32_t>(games.size());
  for (const GameListing& game : games) contents.saves += static_cast<std::uint32_t>(game.saves.size());
  // The min keeps the unsigned subtraction from wrapping: 5 root entries and 3 games give 2, while
  // 3 entries and 5 games give 0.
  contents.otherEntries = static_cast<std::uint32_t>(root.size() - std::min(root.size(), games.size()));
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Reads `range` a chunk at a time; false at the first chunk that is not all 0
// (its offset in `found`) or a failed read (in `outcome`).
bool RangeIsZero(ByteSource& source, StoredRange range, std::vector<std::uint8_t>& buffer, std::uint64_t& found,
                 Outcome& outcome) {
  // The buffer must not be empty, or the step would be 0 and the loop would not end. An empty
  // range counts as zero without a read.
  for (std::uint64_t done = 0; done < range.bytes;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.bytes - done));
    const std::span<std::uint8_t> chunk(buffer.data(), step);
    if (outcome = source.ReadAt(range.offset + done, chunk); !outcome.ok()) return false;
    if (!AllZero(chunk)) {
      // This is the start of the chunk, not the exact byte: in a range from 0 read by 1 MiB, a
      // non-zero byte at 1500000 gives 1048576.
      found = range.offset + done;
      return false;
    }
    done += step;
  }
  return true;
}

void ScanForData(ByteSource& source, const ContentsProbes& probes, MediumContents& contents) {
  const std::uint64_t size = source.SizeBytes();
  std::vector<StoredRange> ranges;
  contents.wholeRead = true;
  if (probes.sampled && size > kWholeReadBytes) {
    // A drive: its start whole, then samples spread evenly over the rest.
    ranges.push_back({0, kWholeReadBytes});
    const std::uint64_t rest = size - kWholeReadBytes;
    for (std::uint32_t sample = 0; sample < kSamples; ++sample) {
      // Dividing before multiplying keeps the product below `rest`, so each sample starts inside
      // the medium. The distance is rounded down to 64 KiB steps: with rest / kSamples at 100000,
      // sample 2 falls 196608 bytes past the part read whole.
      const std::uint64_t at = kWholeReadBytes + (rest / kSamples * sample) / kSampleBytes * kSampleBytes;
      // Cut short where fewer than 64 KiB remain before the end.
      ranges.push_back({at, std::min<std::uint64_t>(kSampleBytes, size - at)});
    }
    // With samples only, a result of Zeros says nothing about the bytes between them.
    contents.wholeRead = false;
  } else if (std::optional<std::vector<StoredRange>> stored = probes.storedRanges ? probes.storedRanges() : std::nullopt) {
    // An empty list is valid: nothing is read, storedBytes becomes 0 and the result is Zeros. Only
    // a missing list falls back to the whole medium.
    ranges = std::move(*stored);
  } else {
    ranges.push_back({0, size});
  }
  contents.storedBytes = size;
  if (contents.wholeRead) {
    contents.storedBytes = 0;
    for (const StoredRange& range : ranges) contents.storedBytes += range.bytes;
  }
  std::vector<std::uint8_t> buffer(kScanChunk);
  for (const StoredRange& range : ranges) {
    std::uint64_t found = 0;
    Outcome outcome;
    if (RangeIsZero(source, range, buffer, found, outcome)) continue;
    // RangeIsZero returns false for data and for a failed read alike, so the outcome has to be
    // tested before `found` is used.
    if (!outcome.ok()) {
      contents.outcome = outcome;
      return;
    }
    contents.kind = MediumKind::OtherData;
    contents.firstNonZero = found;
    return;
  }
  contents.kind = MediumKind::Zeros;
}

}  // namespace

MediumContents IdentifyContents(ByteSource& source, const ContentsProbes& probes) {
  MediumContents contents;
  contents.mediumBytes = source.SizeBytes();
  if (contents.mediumBytes == 0) return contents;
  std::array<std::uint8_t, 8> head{};
  // A medium shorter than 8 bytes is read only as far as it goes; the signature tests check the
  // length themselves.
  const std::span<std::uint8_t> start(head.data(), static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), contents.mediumBytes)));
  if (contents.outcome = source.ReadAt(0, start); !contents.outcome.ok()) return contents;
  if (start.size() >= kFatxSignature.size() && std::equal(kFatxSignature.begin(), kFatxSignature.end(), start.begin())) {
    IdentifyUnit(source, contents);
    return contents;
  }
  // A qcow2 image's file before its bytes are read as a disk's: a guest
  // cluster it stores may start with "FATX" at a partition's offset.
  if (StartsWith(start, "QFI\xFB")) {
    contents.kind = MediumKind::Qcow2;
    return contents;
  }
  // Whether it is a console disk is the disk engine's one decision.
  const ConsoleDisk disk = ReadConsoleDisk(source);
  if (!disk.outcome.ok()) {
    contents.outcome = disk.outcome;
    return contents;
  }
  if (disk.isConsoleDisk) {
    contents.kind = MediumKind::ConsoleDisk;
    return contents;
  }
  if (IsZipHead(start)) {
    contents.kind = MediumKind::Zip;
    return contents;
  }
  // A supplied probe replaces the built-in signatures entirely; when it finds nothing, the scan
  // below follows.
  if (std::optional<ForeignFormat> foreign =
          probes.foreign ? probes.foreign(source) : RecogniseForeignSignature(source)) {
    contents.kind = MediumKind::Foreign;
    contents.foreign = std::move(foreign);
    return contents;
  }
  // Comes last because it may read the whole medium, and because any recognised format would
  // otherwise be reported as mere data.
  ScanForData(source, probes, contents);
  return contents;
}

}  // namespace kallowen
