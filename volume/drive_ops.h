#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/capacity.h"
#include "core/fatx_format.h"
#include "core/outcome.h"
#include "core/working_image.h"
#include "volume/raw_volume.h"

namespace kallowen {

// Bytes copied from the start of a volume by a dump.
inline constexpr std::uint64_t DumpSize = 0x20000;

// Replaces the working image with `count` bytes of the volume from `offset`.
// It is released first: a volume that cannot be opened or read leaves it
// empty; a volume that ends early leaves the bytes that were there.
Outcome ReadDrive(WorkingImage& image, const std::string& volumePath, std::uint64_t offset,
                  std::uint64_t count);

struct ProbeResult {
  bool isFatx = false;  // the volume's first four bytes are "FATX"
  MediumId medium;      // what the volume held when it was read
  Outcome outcome;      // why the volume could not be read, if it could not
};

// Reads the first 4 bytes of the volume into the working image and tells
// whether they are the FATX signature.
ProbeResult ProbeDrive(WorkingImage& image, const std::string& volumePath);

// Writes the working image onto the volume in the layout for `capacity`, from
// offset 0, without truncating; bytes beyond the written length keep their
// content. Opens the volume exclusively, and refuses (MediumChanged, nothing
// written) unless it still holds the medium `probed` saw. Flushed to the device
// before it reports success.
//
// `wrap`, when given, puts a sink of the caller's between the layout writer and
// the open volume (to show progress, say); it must pass every write on.
using VolumeSinkWrapper = std::function<std::unique_ptr<ByteSink>(RawVolume& volume)>;
Outcome WriteStick(const WorkingImage& image, const std::string& volumePath,
                   const MediumId& probed, StickCapacity capacity, const VolumeSinkWrapper& wrap = {});

// Copies the first `bytes` bytes of the volume into the file `outPath`, by way
// of the working image, which holds them afterwards.
Outcome DumpDrive(WorkingImage& image, const std::string& volumePath, const std::string& outPath,
                  std::uint64_t bytes = DumpSize);

}  // namespace kallowen
