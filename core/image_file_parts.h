#pragma once
// What image_file.cpp and each platform's way of opening and placing an image
// file share. Not for use outside core/.

#include <cstdint>
#include <string>

#include "core/image_file.h"
#include "core/outcome.h"
#include "core/stdio_file.h"
#include "core/working_image.h"

namespace kallowen {

// The content into `file`, flushed to the device and closed.
Outcome WriteAndFlush(const OutputContent& content, StdioFile& file);

// ".leaf.<random>.tmp" for a file named `leaf`: hidden, for the same folder,
// so the rename stays on one file system. The borrowed name is cut so the
// whole stays a legal name, and never inside a UTF-8 sequence.
std::string TemporaryNameFor(const std::string& leaf);

// Each platform's own (image_file_posix.cpp, image_file_windows.cpp):

// Opens an image to read. POSIX refuses anything but a regular file or a
// block device (a FIFO, a terminal, a folder) with NotAByteStream before
// reading a byte, and without waiting on the open; Windows refuses a folder
// with NotAByteStream and leaves the rest to LoadImageFile's look at the stream.
Outcome OpenImageInput(StdioFile& file, const std::string& path);

// WriteOutputFile's placing of the output. POSIX looks at the name once,
// inside the open folder, without following a link, and acts on what that
// look found; Windows looks by name, then creates beside it and renames over.
Outcome CreateOutputFile(const std::string& target, const OutputContent& content);

// Asks the system to back `length` fresh bytes at `bytes` with large pages
// where it can. Advice only: nothing where the system has no such advice.
void AdviseHugePages(std::uint8_t* bytes, std::uint64_t length);

}  // namespace kallowen
