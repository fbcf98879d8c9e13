/*
 * Prepares raw image bytes for tests: MakeDeviceFile sets a file's length, then reopens it through
 * WriteRange to fill its start.
 */
#include "tests/cli/cli_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace kallowen::testing {

void WriteRange(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // Without O_CREAT or O_TRUNC, a missing path throws and bytes outside the range survive.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  // A short write also counts as failure, thrown only after fd is closed.
  const bool ok = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                  static_cast<ssize_t>(bytes.size());
  fsync(fd);
  close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

void MakeDeviceFile(const std::string& path, std::uint64_t size, const std::vector<std::uint8_t>& head) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot make " + path);
  close(fd);
  // A head longer than size would extend the file past size.
  WriteRange(path, 0, head);
}

}  // namespace kallowen::testing
