// SPDX-License-Identifier: GPL-3.0-or-later
// Placing an image file on Windows: by name, through the wide calls. A new or
// replaced file is written beside the target under a temporary name and
// renamed over it once complete, so a failed save leaves the old file as it was.
#include <cerrno>
#include <cstdint>
#include <string>

#include "core/image_file_parts.h"
#include "core/interrupt_cleanup.h"
#include "core/stdio_file.h"
#include "core/stdio_file_windows.h"

namespace kallowen {
namespace {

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

}  // namespace

Outcome OpenImageInput(StdioFile& file, const std::string& path) {
  if (Outcome outcome = file.Open(path, "rb"); !outcome.ok()) {
    // Windows will not open a folder as a stream at all.
    if (KindOfPath(path) == StdioFile::Kind::Directory) outcome.status = Status::NotAByteStream;
    return outcome;
  }
  return Outcome::Success();
}

Outcome CreateOutputFile(const std::string& target, const OutputContent& content) {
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

// Windows gives large pages only to a process holding the right to lock
// memory; an ordinary load goes without.
void AdviseHugePages(std::uint8_t*, std::uint64_t) {}

}  // namespace kallowen
