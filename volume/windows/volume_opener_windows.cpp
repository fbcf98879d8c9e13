#include <windows.h>

#include "core/windows_path.h"
#include "volume/volume_opener.h"
#include "volume/windows/windows_device.h"

namespace kallowen {
namespace {

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class SystemOpener final : public VolumeOpener {
 public:
  Outcome OpenHandle(const std::string& path, Access access, bool /*mayAsk: never asks*/,
                     std::intptr_t& handle) override {
    windows::QuietDriveErrors quiet;
    const std::optional<std::wstring> wide = WindowsPath(path);
    if (!wide) return Outcome::Failure(Status::NameNotUtf8, path);
    const bool update = access == Access::ExclusiveUpdate;
    const DWORD rights = update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // A volume is taken by locking it (RawVolume::Adopt); a file standing in
    // for one is kept from other writers by its sharing mode, so two stick
    // writes cannot interleave on it.
    const DWORD sharing =
        update && !windows::IsDevicePath(path) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = access == Access::UncachedRead ? FILE_FLAG_NO_BUFFERING : FILE_ATTRIBUTE_NORMAL;
    const HANDLE opened = CreateFileW(wide->c_str(), rights, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) return Outcome::WindowsFailure(Status::DeviceBusy, path, error);
      if (error == ERROR_ACCESS_DENIED && IsDirectory(*wide)) {
        return Outcome::WindowsFailure(Status::NotAByteStream, path, error);
      }
      return Outcome::WindowsFailure(Status::OpenFailed, path, error);
    }
    handle = reinterpret_cast<std::intptr_t>(opened);
    return Outcome::Success();
  }
};

}  // namespace

VolumeOpener& SystemVolumeOpener() {
  static SystemOpener opener;
  return opener;
}

}  // namespace kallowen
