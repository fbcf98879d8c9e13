// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's volume as a folder through libfuse 3's high-level interface, one
// call at a time (fuse_loop: a single thread, so the volume needs no lock).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "volume/linux/unit_files.h"
#include "volume/unit_mount.h"

namespace kallowen {
namespace {

constexpr const char* kSubtype = "kallowen";  // the mount's type shows as fuse.kallowen

UnitFiles& Files() { return *static_cast<UnitFiles*>(fuse_get_context()->private_data); }

void* Init(fuse_conn_info* connection, fuse_config* config) {
  config->hard_remove = 1;  // an open file removed is gone at once, not renamed to a hidden name
  config->use_ino = 0;
  config->entry_timeout = 1;
  config->attr_timeout = 1;
  config->negative_timeout = 0;
  // O_TRUNC comes with the open, not as a truncation before it, so a file
  // rewritten in place keeps its old content on the volume until it is closed.
  if (connection->capable & FUSE_CAP_ATOMIC_O_TRUNC) connection->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  connection->max_write = 1u << 20;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  return Files().GetAttr(path, *st, fi != nullptr ? fi->fh : 0);
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  std::vector<std::string> names;
  if (const int error = Files().ListFolder(path, names)) return error;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const std::string& name : names) fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int MakeFolder(const char* path, mode_t mode) { return Files().MakeFolder(path, mode); }
int RemoveFile(const char* path) { return Files().RemoveFile(path); }
int RemoveFolder(const char* path) { return Files().RemoveFolder(path); }
int Rename(const char* from, const char* to, unsigned int flags) { return Files().Rename(from, to, flags); }
int SetMode(const char* path, mode_t mode, fuse_file_info*) { return Files().SetMode(path, mode); }
int SetOwner(const char*, uid_t, gid_t, fuse_file_info*) { return 0; }  // FATX keeps no owner: all files are the mounter's
int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (size < 0) return -EINVAL;
  return Files().Truncate(path, static_cast<std::uint64_t>(size), fi != nullptr ? fi->fh : 0);
}
int SetTimes(const char* path, const struct timespec times[2], fuse_file_info*) {
  return Files().SetTimes(path, times);
}
int StatFs(const char*, struct statvfs* st) { return Files().StatFs(*st); }

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  std::uint64_t handle = 0;
  const int result = Files().Create(path, mode, handle);
  fi->fh = handle;
  return result;
}
int Open(const char* path, fuse_file_info* fi) {
  std::uint64_t handle = 0;
  const int result = Files().Open(path, fi->flags, handle);
  fi->fh = handle;
  return result;
}
int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  return Files().Read(fi->fh, static_cast<std::uint64_t>(offset), {reinterpret_cast<std::uint8_t*>(buffer), size});
}
int Write(const char*, const char* bytes, size_t size, off_t offset, fuse_file_info* fi) {
  return Files().Write(fi->fh, static_cast<std::uint64_t>(offset),
                       {reinterpret_cast<const std::uint8_t*>(bytes), size});
}
int Flush(const char*, fuse_file_info* fi) { return Files().Flush(fi->fh); }
int Sync(const char*, int, fuse_file_info* fi) { return Files().Flush(fi->fh); }
int Release(const char*, fuse_file_info* fi) { return Files().Release(fi->fh); }

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadFolder;
  ops.mkdir = MakeFolder;
  ops.unlink = RemoveFile;
  ops.rmdir = RemoveFolder;
  ops.rename = Rename;
  ops.chmod = SetMode;
  ops.chown = SetOwner;
  ops.truncate = Truncate;
  ops.utimens = SetTimes;
  ops.statfs = StatFs;
  ops.create = Create;
  ops.open = Open;
  ops.read = Read;
  ops.write = Write;
  ops.flush = Flush;
  ops.fsync = Sync;
  ops.release = Release;
  return ops;
}

// Where open files gather their bytes: TMPDIR, else /var/tmp (a disk, where
// /tmp may be memory).
std::string TempFolder() {
  const char* given = std::getenv("TMPDIR");
  const std::string folder = given != nullptr && *given != '\0' ? given : "/var/tmp";
  char* full = realpath(folder.c_str(), nullptr);
  if (full == nullptr) return folder;
  std::string result = full;
  std::free(full);
  return result;
}

// A value inside libfuse's -o list: commas and backslashes escaped.
std::string OptionValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ',' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The signals that end the serving are libfuse's to catch; it installs its
// handlers only where the default action is in place.
void HandOverSignals() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) std::signal(signalNumber, SIG_DFL);
  }
}

// /proc/self/mountinfo's octal escapes ("\040" for a space) undone.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The source of the unit mounted at `folder` (a path as the kernel gives it), or nothing.
std::optional<std::string> UnitMountedAt(const std::string& folder) {
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream words(line);
    std::string id, parent, device, root, point, word;
    words >> id >> parent >> device >> root >> point;
    while (words >> word && word != "-") {
    }
    std::string type, source;
    words >> type >> source;
    if (Unescaped(point) == folder && type == std::string("fuse.") + kSubtype) return Unescaped(source);
  }
  return std::nullopt;
}

// Waits up to ten seconds until nobody holds `source` exclusively any more.
void WaitUntilFree(const std::string& source) {
  for (int tries = 0; tries < 500; ++tries) {
    struct stat st {};
    if (stat(source.c_str(), &st) != 0) return;
    const bool device = S_ISBLK(st.st_mode);
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | (device ? O_EXCL : 0));
    if (fd < 0 && !(device && errno == EBUSY)) return;  // not ours to wait for (no right to it)
    if (fd >= 0) {
      const bool free = device || flock(fd, LOCK_EX | LOCK_NB) == 0;
      close(fd);
      if (free) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool UnitMountAvailable() { return true; }

Outcome ServeUnitMount(FatxVolume& volume, const UnitMountOptions& options) {
  struct stat st {};
  if (stat(options.mountPoint.c_str(), &st) != 0) return Outcome::Failure(Status::OpenFailed, options.mountPoint, errno);
  if (!S_ISDIR(st.st_mode)) return Outcome::Failure(Status::OpenFailed, options.mountPoint, ENOTDIR);
  // libfuse goes to "/" as a daemon does, and unmounts by the path it was given.
  char* resolved = realpath(options.mountPoint.c_str(), nullptr);
  if (resolved == nullptr) return Outcome::Failure(Status::OpenFailed, options.mountPoint, errno);
  const std::string mountPoint = resolved;
  std::free(resolved);

  UnitFiles files(volume, options.readOnly, TempFolder());
  const fuse_operations ops = Operations();
  std::vector<std::string> words{"kallowen-cli", "-o", "fsname=" + OptionValue(options.source),
                                 "-o", std::string("subtype=") + kSubtype, "-o", "default_permissions"};
  if (options.readOnly) words.insert(words.end(), {"-o", "ro"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(words.size()), argv.data());
  fuse* served = fuse_new(&args, &ops, sizeof ops, &files);
  fuse_opt_free_args(&args);
  if (served == nullptr) return Outcome::Failure(Status::OpenFailed, options.mountPoint);
  if (fuse_mount(served, mountPoint.c_str()) != 0) {
    fuse_destroy(served);
    return Outcome::Failure(Status::OpenFailed, options.mountPoint);
  }
  fuse_session* session = fuse_get_session(served);
  HandOverSignals();
  if (fuse_set_signal_handlers(session) != 0) {
    fuse_unmount(served);
    fuse_destroy(served);
    return Outcome::Failure(Status::OpenFailed, options.mountPoint);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int workingFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fuse_daemonize(options.foreground ? 1 : 0);
  const int result = fuse_loop(served);
  fuse_remove_signal_handlers(session);
  fuse_unmount(served);
  fuse_destroy(served);
  // Back where the command was started, for relative paths after the mount.
  if (workingFolder >= 0) {
    (void)!fchdir(workingFolder);
    close(workingFolder);
  }
  return result < 0 ? Outcome::Failure(Status::ReadFailed, options.mountPoint, -result) : Outcome::Success();
}

Outcome UnmountUnit(const std::string& mountPoint) {
  char* full = realpath(mountPoint.c_str(), nullptr);
  if (full == nullptr) return Outcome::Failure(Status::OpenFailed, mountPoint, errno);
  const std::string folder = full;
  std::free(full);
  const std::optional<std::string> source = UnitMountedAt(folder);
  if (!source) return Outcome::Failure(Status::OpenFailed, mountPoint, EINVAL);
  if (geteuid() == 0) {
    if (umount2(folder.c_str(), 0) != 0) return Outcome::Failure(Status::OpenFailed, mountPoint, errno);
  } else {
    // A user's own mount is undone by the setuid helper that made it.
    const pid_t pid = fork();
    if (pid < 0) return Outcome::Failure(Status::OpenFailed, mountPoint, errno);
    if (pid == 0) {
      execlp("fusermount3", "fusermount3", "-u", "--", folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Outcome::Failure(Status::OpenFailed, mountPoint, WIFEXITED(status) && WEXITSTATUS(status) == 127 ? ENOENT : EBUSY);
    }
  }
  WaitUntilFree(*source);
  return Outcome::Success();
}

}  // namespace kallowen
