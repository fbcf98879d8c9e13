#include "core/image_file.h"

#include <filesystem>
#include <random>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/capacity.h"
#include "core/stdio_file.h"

namespace kallowen {
namespace fs = std::filesystem;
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

Outcome WriteAndFlush(const WorkingImage& image, std::uint64_t gapBytes, StdioFile& file) {
  if (Outcome outcome = WriteExpandedLayout(image, gapBytes, file); !outcome.ok()) return outcome;
  if (Outcome outcome = file.Flush(); !outcome.ok()) return outcome;
  return file.Close();
}

Outcome WriteInPlace(const WorkingImage& image, const std::string& target, const char* mode,
                     std::uint64_t gapBytes) {
  StdioFile file;
  if (Outcome outcome = file.Open(target, mode); !outcome.ok()) return outcome;
  return WriteAndFlush(image, gapBytes, file);
}

std::string TemporaryNameBeside(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  // ".name.<random>.tmp": hidden, beside the target, so the rename stays on one file system.
  std::string leaf(1, '.');
  leaf.append(target.filename().string()).append(1, '.').append(suffix).append(".tmp");
  return (target.parent_path() / leaf).string();
}

// The whole image goes into a new file beside the target, which replaces the
// target only once it is complete and on disk: a failed save leaves an existing
// file as it was.
Outcome ReplaceRegularFile(const WorkingImage& image, const fs::path& target, std::uint64_t gapBytes) {
  StdioFile file;
  std::string temporary;
  Outcome opened;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryNameBeside(target);
    opened = file.Open(temporary, "wxb");
    if (opened.ok() || opened.osError != EEXIST) break;
  }
  if (!opened.ok()) return Outcome::Failure(Status::OpenFailed, target.string(), opened.osError);

  Outcome written = WriteAndFlush(image, gapBytes, file);
  std::error_code ignored;
  if (written.ok()) {
    // Keep the permissions of the file being replaced.
    const fs::file_status old = fs::status(target, ignored);
    if (fs::exists(old)) fs::permissions(temporary, old.permissions(), ignored);
    std::error_code renamed;
    fs::rename(temporary, target, renamed);
    if (!renamed) {
      SyncDirectory(target.parent_path().string());
      return Outcome::Success();
    }
    written = Outcome::Failure(Status::ReplaceFailed, target.string(), renamed.value());
  }
  file.Close();
  fs::remove(temporary, ignored);
  written.path = target.string();
  return written;
}

}  // namespace

Outcome LoadImageFile(WorkingImage& image, const std::string& path) {
  image.Release();

  StdioFile file;
  if (Outcome outcome = file.Open(path, "rb"); !outcome.ok()) {
#ifdef _WIN32
    // Windows will not open a folder as a stream at all.
    if (KindOfPath(path) == StdioFile::Kind::Directory) outcome.status = Status::NotAByteStream;
#endif
    return outcome;
  }

  std::uint64_t length = 0;
  switch (file.StreamKind(length)) {
    case StdioFile::Kind::Regular:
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

Outcome WriteImage(const WorkingImage& image, const std::string& target, WriteMode mode,
                   std::uint64_t gapBytes) {
  if (static_cast<std::uint64_t>(image.ImageSize()) < HeadSize) {
    return Outcome::Failure(Status::NoImage, target);
  }
  if (mode == WriteMode::Update) return WriteInPlace(image, target, "r+b", gapBytes);

  switch (KindOfPath(target)) {
    case StdioFile::Kind::Missing:
      return ReplaceRegularFile(image, fs::path(target), gapBytes);
    case StdioFile::Kind::Regular: {
      // Replace the file a symbolic link points at, not the link.
      std::error_code error;
      const fs::path resolved = fs::canonical(target, error);
      return ReplaceRegularFile(image, error ? fs::path(target) : resolved, gapBytes);
    }
    case StdioFile::Kind::Directory:
      return Outcome::Failure(Status::OpenFailed, target, EISDIR);
    case StdioFile::Kind::Other:
      return WriteInPlace(image, target, "w+b", gapBytes);
  }
  return Outcome::Failure(Status::OpenFailed, target);
}

}  // namespace kallowen
