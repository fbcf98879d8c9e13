/*
 * Finds the drives a Wine test run was given and moves raw bytes to and from them. Each read or
 * write opens its own handle, makes one transfer at an explicit offset and closes the handle
 * before judging the result, so a failed transfer leaves none open. Nothing is kept between calls,
 * and failures are reported as exceptions.
 */
#include "tests/windows/wine_drive.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace kallowen::testing {
namespace {

HANDLE OpenRaw(const std::string& volumePath, DWORD rights) {
  const HANDLE handle = CreateFileA(volumePath.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + volumePath + ": error " + std::to_string(GetLastError()));
  }
  return handle;
}

// Splits the offset into the two 32-bit halves Windows takes: 0x100000200 gives OffsetHigh 1 and
// Offset 0x200. OpenRaw asks for no overlapped I/O, so the structure only carries the position and
// the call still blocks until done.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

}  // namespace

std::optional<char> WineDrive(const char* role) {
  const char* letter = std::getenv((std::string("KALLOWEN_WINE_") + role).c_str());
  // A variable set to nothing counts as unset. Only the first character is used, so "E:" gives
  // 'E'.
  if (letter == nullptr || letter[0] == 0) return std::nullopt;
  return letter[0];
}

std::vector<std::uint8_t> ReadRaw(const std::string& volumePath, std::uint64_t offset, std::size_t bytes) {
  const HANDLE handle = OpenRaw(volumePath, GENERIC_READ);
  std::vector<std::uint8_t> content(bytes);
  OVERLAPPED overlapped = At(offset);
  DWORD got = 0;
  const BOOL ok = ReadFile(handle, content.data(), static_cast<DWORD>(bytes), &got, &overlapped);
  CloseHandle(handle);
  // A short read fails as well, so the caller never gets a buffer whose tail is just zeros.
  if (!ok || got != bytes) throw std::runtime_error("cannot read " + volumePath);
  return content;
}

void WriteRaw(const std::string& volumePath, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  const HANDLE handle = OpenRaw(volumePath, GENERIC_READ | GENERIC_WRITE);
  OVERLAPPED overlapped = At(offset);
  DWORD written = 0;
  // The flush runs only after a successful write, and its failure fails the whole call.
  const BOOL ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped) &&
                  FlushFileBuffers(handle);
  CloseHandle(handle);
  if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + volumePath);
}

}  // namespace kallowen::testing
