#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/capacity.h"
#include "core/fatx/format.h"
#include "core/outcome.h"
#include "core/progress_observer.h"
#include "core/working_image.h"
#include "volume/raw_volume.h"

namespace kallowen {

// Bytes copied from the start of a volume by a dump.
inline constexpr std::uint64_t DumpSize = 0x20000;

// A stick write is paced in runs of this many bytes (RawVolume::PaceWrite):
// the system never holds much that the stick has not taken, and the progress
// shown is the stick's own and not the page cache's.
inline constexpr std::uint64_t kStickRunBytes = 8u << 20;

// Every operation here opens its volume through `context` (which opener,
// whether the user may be asked for a password): volume/access_context.h.

// Replaces the working image with `count` bytes of the volume from `offset`.
// It is released first: a volume that cannot be opened or read leaves it
// empty; a volume that ends early leaves the bytes that were there.
Outcome ReadDrive(WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                  std::uint64_t offset, std::uint64_t count, ProgressObserver* progress = nullptr);

// What a write needs to know of a volume, learnt through one open.
struct ProbeResult {
  bool isFatx = false;        // the volume's first four bytes are "FATX"
  MediumId medium;            // what the volume held when it was read
  std::uint64_t sizeBytes = 0;  // the medium's size (a file standing in for one: its length)
  Outcome outcome;            // why the volume could not be read, if it could not
};

// Reads the first 4 bytes of the volume into the working image and tells
// whether they are the FATX signature. A device that does not tell its size
// is a failure (SizeUnknown), not a volume without FATX.
ProbeResult ProbeDrive(WorkingImage& image, const std::string& volumePath, const AccessContext& context);

// Runs on the volume a stick write still holds, after its last byte was
// flushed and with reads switched past the system's cache
// (RawVolume::PrepareReadBack): a read-back on the write's own claim.
using ReadBack = std::function<void(RawVolume& volume)>;

// Writes the working image onto the volume in the layout for `capacity`, from
// offset 0, without truncating; bytes beyond the written length keep their
// content. Opens the volume once, exclusively, and refuses (MediumChanged,
// nothing written) unless it still holds the medium `probed` saw; where that
// open would act on the medium first (ExclusiveOpenActsOnMedium) a shared look
// comes before it. Paces the write every kStickRunBytes and flushes at the end, then runs
// `readBack`, if given, on the same open volume, and closes it; the outcome
// is the write's, the read-back reports through its own.
Outcome WriteStick(const WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                   const MediumId& probed, StickCapacity capacity, ProgressObserver* progress = nullptr,
                   const ReadBack& readBack = {});

// Copies the first `bytes` bytes of the volume into the file `outPath`, by way
// of the working image, which holds them afterwards.
Outcome DumpDrive(WorkingImage& image, const std::string& volumePath, const AccessContext& context,
                  const std::string& outPath, std::uint64_t bytes = DumpSize, ProgressObserver* progress = nullptr);

}  // namespace kallowen
