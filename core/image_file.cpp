#include "core/image_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/capacity.h"
#include "core/image_file_parts.h"
#include "core/interrupt_cleanup.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace {

// Filling fresh memory costs a page fault per 4 KiB page, which dominates
// loading a 32 MB image on some machines; asking for huge pages for the
// buffer's 2 MiB-aligned interior takes one fault per 2 MiB. Advice only.
void AdviseHugePages([[maybe_unused]] std::uint8_t* bytes, [[maybe_unused]] std::uint64_t length) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = 2u << 20;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(bytes) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes) + length) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

#ifdef _WIN32
Outcome WriteInPlace(const OutputContent& content, const std::string& target, const char* mode) {
  StdioFile file;
  if (Outcome outcome = file.Open(target, mode); !outcome.ok()) return outcome;
  return WriteAndFlush(content, file);
}

// Where the folder part of `path` ends: after its last separator, 0 for none.
std::size_t LeafStart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string TemporaryNameBeside(const std::string& target) {
  const std::size_t leafStart = LeafStart(target);
  return target.substr(0, leafStart) + TemporaryNameFor(target.substr(leafStart));
}

// The whole image goes into a new file beside the target, which replaces the
// target only once it is complete and on disk: a failed or interrupted save
// leaves an existing file as it was, and no temporary file behind.
Outcome ReplaceRegularFile(const OutputContent& content, const std::string& target) {
  const FileFacts old = FactsOfPath(target);
  StdioFile file;
  PendingTemporary pending;
  std::string temporary;
  Outcome opened;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryNameBeside(target);
    InterruptsHeld held;
    opened = CreateLike(file, temporary, old);
    if (opened.ok()) pending.Set(temporary.c_str());
    if (opened.ok() || opened.osError != EEXIST) break;
  }
  if (!opened.ok()) {
    opened.path = target;  // the temporary name means nothing to the user
    return opened;
  }

  Outcome written = WriteAndFlush(content, file);
  if (written.ok()) {
    InterruptsHeld held;
    written = RenameOver(temporary, target);
    if (written.ok()) {
      pending.Clear();
      SyncDirectory(target.substr(0, LeafStart(target)));
      return Outcome::Success();
    }
  }
  (void)file.Close();  // the failure reported is the earlier one
  {
    InterruptsHeld held;
    RemoveFile(temporary);
    pending.Clear();
  }
  written.path = target;
  return written;
}

Outcome CreateOrReplace(const OutputContent& content, const std::string& target) {
  switch (KindOfPath(target)) {
    case StdioFile::Kind::Missing:
      return ReplaceRegularFile(content, target);
    case StdioFile::Kind::Regular:
      // Replace the file a symbolic link points at, not the link.
      return ReplaceRegularFile(content, ResolveLinks(target));
    case StdioFile::Kind::Directory:
      return Outcome::Failure(Status::OpenFailed, target, EISDIR);
    case StdioFile::Kind::BlockDevice:
      // A drive is written only by the stick write, with its checks.
      return Outcome::Failure(Status::TargetIsDevice, target);
    case StdioFile::Kind::Other:
      return WriteInPlace(content, target, "w+b");
  }
  return Outcome::Failure(Status::OpenFailed, target);
}
#endif

}  // namespace

Outcome WriteAndFlush(const OutputContent& content, StdioFile& file) {
  if (Outcome outcome = content(file); !outcome.ok()) return outcome;
  if (Outcome outcome = file.Flush(); !outcome.ok()) return outcome;
  return file.Close();
}

std::string TemporaryNameFor(const std::string& leaf) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  constexpr std::size_t kAddedBytes = 1 + 1 + 16 + 4;
  std::string borrowed = leaf.substr(0, kMaxNameBytes - kAddedBytes);
  if (leaf.size() > borrowed.size()) {
    while (!borrowed.empty() && (static_cast<unsigned char>(borrowed.back()) & 0xC0) == 0x80) borrowed.pop_back();
    if (!borrowed.empty() && static_cast<unsigned char>(borrowed.back()) >= 0xC0) borrowed.pop_back();
  }
  return "." + borrowed + "." + suffix + ".tmp";
}

Outcome LoadImageFile(WorkingImage& image, const std::string& path) {
  image.Release();

  StdioFile file;
#ifdef _WIN32
  if (Outcome outcome = file.Open(path, "rb"); !outcome.ok()) {
    // Windows will not open a folder as a stream at all.
    if (KindOfPath(path) == StdioFile::Kind::Directory) outcome.status = Status::NotAByteStream;
    return outcome;
  }
#else
  if (Outcome outcome = OpenImageInput(file, path); !outcome.ok()) return outcome;
#endif

  std::uint64_t length = 0;
  switch (file.StreamKind(length)) {
    case StdioFile::Kind::Regular:
      if (length == 0) {
        // Files the system makes up as they are read (/proc) report 0 bytes.
        std::uint8_t probe = 0;
        std::uint64_t got = 0;
        if (file.Read(&probe, 1, got).ok() && got != 0) return Outcome::Failure(Status::LengthUnknown, path);
      }
      break;
    case StdioFile::Kind::Directory:
      return Outcome::Failure(Status::NotAByteStream, path);
    default:  // a device: its length is where a seek to the end lands
      if (!file.LengthBySeeking(length).ok()) return Outcome::Failure(Status::NotAByteStream, path);
      break;
  }
  if (length > static_cast<std::uint64_t>(WorkingImage::kMaxBytes)) {
    return Outcome::Failure(Status::TooLarge, path);
  }

  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
  AdviseHugePages(bytes.get(), length);
  std::uint64_t got = 0;
  if (Outcome outcome = file.Read(bytes.get(), length, got); !outcome.ok()) return outcome;
  image.Fill(std::move(bytes), static_cast<std::int32_t>(got));
  return Outcome::Success();
}

Outcome CheckOutputIsNotInput(const std::string& input, const std::string& output) {
  if (IsSameFile(input, output)) return Outcome::Failure(Status::SameFile, output);
  return Outcome::Success();
}

Outcome WriteOutputFile(const std::string& target, const OutputContent& content) {
#ifdef _WIN32
  return CreateOrReplace(content, target);
#else
  return CreateOutputFile(target, content);
#endif
}

Outcome WriteImage(const WorkingImage& image, const std::string& target, std::uint64_t gapBytes) {
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    return Outcome::Failure(Status::NoImage, target);
  }
  return WriteOutputFile(target, [&](StdioFile& file) { return WriteExpandedLayout(image, gapBytes, file); });
}

}  // namespace kallowen
