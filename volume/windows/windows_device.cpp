/*
 * Asks Windows about devices and files through control codes: which disks lie under a volume, what
 * identifies a medium, how long it is and how large its sectors are. Most questions have a
 * fallback or a neutral answer when the device does not know the control. RawVolume::Adopt
 * combines them, and for an exclusive update calls TakeVolumeForUpdate before it asks for
 * identity, length and sector size.
 */
#include "volume/windows/windows_device.h"

#include <winioctl.h>

#include <array>
#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "core/windows_path.h"

namespace kallowen::windows {
namespace {

// A control code without input that fills one fixed-size record.
template <typename Record>
bool Query(HANDLE handle, DWORD code, Record& record) {
  DWORD returned = 0;
  // Success with nothing written counts as a failure, so an untouched record is not taken for an
  // answer.
  return DeviceIoControl(handle, code, nullptr, 0, &record, sizeof record, &returned, nullptr) &&
         returned != 0;
}

bool Control(HANDLE handle, DWORD code) {
  DWORD returned = 0;
  return DeviceIoControl(handle, code, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
}

// FNV-1a, to fold the descriptive strings of a disk into one number.
class Fnv {
 public:
  void Add(const void* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      hash_ = (hash_ ^ static_cast<const std::uint8_t*>(bytes)[i]) * 0x100000001b3ull;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Vendor, product, revision and serial number of the disk under the volume.
void AddDeviceDescriptor(HANDLE volume, Fnv& fnv) {
  // The bytes are read back as a descriptor structure, hence the alignment.
  alignas(STORAGE_DEVICE_DESCRIPTOR) StorageDescriptorBuffer buffer{};
  DWORD returned = 0;
  const STORAGE_DEVICE_DESCRIPTOR* descriptor = QueryStorageDescriptor(volume, buffer, returned);
  if (descriptor == nullptr) return;
  for (DWORD offset : {descriptor->VendorIdOffset, descriptor->ProductIdOffset,
                       descriptor->ProductRevisionOffset, descriptor->SerialNumberOffset}) {
    // Offset 0 means the device gives no such string. A string ends at its zero byte or where the
    // returned data ends.
    for (DWORD i = offset; offset != 0 && i < returned && buffer[i] != 0; ++i) fnv.Add(&buffer[i], 1);
    fnv.Add("", 1);  // keeps "ab"+"c" apart from "a"+"bc"
  }
}

bool NoSuchControl(DWORD error) { return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED; }

// A file system other than RAW (which Windows mounts on media it does not
// recognise, FATX among them) is mounted on the volume.
bool HasFileSystem(HANDLE volume) {
  std::array<wchar_t, MAX_PATH + 1> name{};
  if (!GetVolumeInformationByHandleW(volume, nullptr, 0, nullptr, nullptr, nullptr, name.data(),
                                     static_cast<DWORD>(name.size()))) {
    // An unanswered question counts as no file system, so TakeVolumeForUpdate then asks for no
    // dismount.
    return false;
  }
  return std::wcscmp(name.data(), L"RAW") != 0;
}

}  // namespace

// True only where the prefix stands at the very start: "\\.\f:" is a device path, "C:\stick.img"
// is not.
bool IsDevicePath(const std::string& path) { return path.rfind("\\\\.\\", 0) == 0; }

std::set<DWORD> DisksOfVolume(const std::string& volumePath) {
  std::set<DWORD> disks;
  const std::optional<std::wstring> wide = WindowsPath(volumePath);
  if (!wide) return disks;
  const HANDLE volume =
      CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return disks;
  // Room for 32 extents: the structure has one built in, and 31 more follow it.
  alignas(VOLUME_DISK_EXTENTS) std::array<std::uint8_t, sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT)> buffer{};
  DWORD returned = 0;
  if (DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                      static_cast<DWORD>(buffer.size()), &returned, nullptr) &&
      returned >= sizeof(VOLUME_DISK_EXTENTS)) {
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    // Counts the extents that really arrived, so that the loop never trusts NumberOfDiskExtents
    // alone. With a header of 8 bytes and extents of 24, 32 returned bytes give (32 - 8) / 24 = 1.
    const DWORD held = static_cast<DWORD>((returned - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT));
    for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < held; ++i) disks.insert(extents->Extents[i].DiskNumber);
  } else {
    // A device that does not answer with extents may still know its device number. These numbers
    // are unique only within a device type, so a CD-ROM 0 must not pass for disk 0.
    STORAGE_DEVICE_NUMBER number{};
    if (DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                        nullptr) &&
        number.DeviceType == FILE_DEVICE_DISK) {
      disks.insert(number.DeviceNumber);
    }
  }
  CloseHandle(volume);
  return disks;
}

std::set<DWORD> WindowsFolderDisks() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
  // For a buffer that is too small the call returns the size needed, which is then above MAX_PATH.
  if (length == 0 || length > MAX_PATH) return {};
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(folder, root, MAX_PATH)) return {};
  if (std::iswalpha(root[0]) == 0 || root[1] != L':') return {};
  // The folder "C:\Windows" has the root "C:\", which becomes "\\.\C:" without a trailing
  // backslash, since that would name the root directory and not the volume.
  return DisksOfVolume(std::string("\\\\.\\") + static_cast<char>(root[0]) + ":");
}

const STORAGE_DEVICE_DESCRIPTOR* QueryStorageDescriptor(HANDLE device, StorageDescriptorBuffer& buffer,
                                                        DWORD& returned) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  returned = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
      returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    return nullptr;
  }
  // Points into the caller's buffer and lives no longer than it. The string offsets are unchecked
  // here: callers compare them with `returned`.
  return reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
}

MediumId MediumOfVolume(HANDLE volume) {
  Fnv disk;
  STORAGE_DEVICE_NUMBER number{};
  // The device number record includes the partition number, so two partitions of one disk get
  // different identities.
  if (Query(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, number)) disk.Add(&number, sizeof number);
  AddDeviceDescriptor(volume, disk);
  ULONG changes = 0;
  // The count of medium changes tells apart two media put into the same reader; it is 0 where the
  // device keeps none.
  if (!Query(volume, IOCTL_STORAGE_CHECK_VERIFY2, changes)) changes = 0;
  return {disk.Value(), changes};
}

MediumId MediumOfFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return {};
  // Volume serial number and file index stay the same when the file is renamed. A high half of 1
  // and a low half of 2 give 0x100000002.
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::uint64_t VolumeLength(HANDLE volume) {
  GET_LENGTH_INFORMATION length{};
  if (Query(volume, IOCTL_DISK_GET_LENGTH_INFO, length)) return static_cast<std::uint64_t>(length.Length.QuadPart);
  LARGE_INTEGER size{};
  if (GetFileSizeEx(volume, &size) && size.QuadPart > 0) return static_cast<std::uint64_t>(size.QuadPart);
  // 0 stands for an unknown length: RawVolume::ReadAt then does not clip reads to the end.
  return 0;
}

std::uint32_t SectorBytes(HANDLE volume) {
  DISK_GEOMETRY geometry{};
  // Takes only powers of two from 512 up: 4096 & 4095 is 0 and passes, while 520 & 519 is 512, so
  // 520 falls back to 512.
  if (Query(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, geometry) && geometry.BytesPerSector >= 512 &&
      (geometry.BytesPerSector & (geometry.BytesPerSector - 1)) == 0) {
    return geometry.BytesPerSector;
  }
  return 512;
}

Outcome TakeVolumeForUpdate(HANDLE volume, const std::string& path) {
  // The lock lasts until the handle is closed, and is what lets Windows take
  // raw writes anywhere on a volume it has a file system for.
  if (!Control(volume, FSCTL_LOCK_VOLUME)) {
    // Read at once, before another call can replace it. A device that has no such control has
    // nothing to lock, so only other errors refuse the update.
    const DWORD error = GetLastError();
    if (!NoSuchControl(error)) return Outcome::WindowsFailure(Status::DeviceBusy, path, error);
  }
  // Dismounting comes after the lock, so no other program can open files on the volume in between.
  // A RAW volume has no file system to detach.
  if (HasFileSystem(volume) && !Control(volume, FSCTL_DISMOUNT_VOLUME)) {
    const DWORD error = GetLastError();
    if (!NoSuchControl(error)) return Outcome::WindowsFailure(Status::DeviceBusy, path, error);
  }
  return Outcome::Success();
}

}  // namespace kallowen::windows
