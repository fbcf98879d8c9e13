// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The C library calls that StdioFile needs and that each platform spells its
// own way, defined in stdio_file_posix.cpp and stdio_file_windows.cpp. Not for
// use outside core/.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/outcome.h"
#include "core/stdio_file.h"

namespace kallowen::stdio_system {

// fseek and ftell with 64-bit offsets.
int SeekFile(std::FILE* file, std::uint64_t offset, int whence);
std::int64_t TellFile(std::FILE* file);

// The system's flush to the disk of what fflush handed it.
int SyncFile(std::FILE* file);

// fopen with a UTF-8 path; nullptr and errno on failure (EILSEQ where the
// system cannot be given the name).
std::FILE* OpenStream(const std::string& path, const char* mode);

// fdopen, and close for a descriptor fdopen refused.
std::FILE* StreamOf(int descriptor, const char* mode);
void CloseDescriptor(int descriptor);

// A name the system cannot be given (on Windows, one that is not UTF-8; some
// file systems refuse such names too) is not an ordinary failed open.
inline Outcome OpenFailure(const std::string& path, int error) {
  if (error == EILSEQ) return Outcome::Failure(Status::NameNotUtf8, path);
  return Outcome::Failure(Status::OpenFailed, path, error);
}

inline StdioFile::Kind KindOfMode(unsigned mode) {
  if (S_ISREG(mode)) return StdioFile::Kind::Regular;
  if (S_ISDIR(mode)) return StdioFile::Kind::Directory;
#ifdef S_ISBLK  // the Windows C library knows no block devices
  if (S_ISBLK(mode)) return StdioFile::Kind::BlockDevice;
#endif
  return StdioFile::Kind::Other;
}

}  // namespace kallowen::stdio_system
