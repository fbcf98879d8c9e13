#pragma once
// The parts of image_file.cpp that each platform's way of placing an output
// shares. Not for use outside core/.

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

// POSIX (image_file_posix.cpp): opens an image to read, refusing anything but
// a regular file or a block device (a FIFO, a terminal, a folder) with
// NotAByteStream before reading a byte, and without waiting on the open.
Outcome OpenImageInput(StdioFile& file, const std::string& path);

// POSIX: WriteOutputFile. Looks at the name once, inside the open folder,
// without following a link, and acts on what that look found.
Outcome CreateOutputFile(const std::string& target, const OutputContent& content);

}  // namespace kallowen
