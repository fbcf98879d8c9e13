// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's volume as a folder through libfuse 3's low-level interface: the
// kernel names files by node (volume/linux/unit_files.h), so no path is locked
// by anyone but the kernel. One thread serves the requests one at a time (the
// volume needs no lock) and puts batched files when they are due; a second
// thread only tells the kernel which cached names are gone, from outside any
// request, as libfuse asks.
#define FUSE_USE_VERSION 31
#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "volume/linux/unit_files.h"
#include "volume/unit_mount.h"

namespace kallowen {
namespace {

constexpr const char* kSubtype = "kallowen";  // the mount's type shows as fuse.kallowen
// The kernel keeps names and attributes this long; every change goes through
// this process, and other spellings of a name that is gone are told to it.
constexpr double kCacheSeconds = 1.0;

// Cached names the kernel is told to drop, from a thread of their own: telling
// it from inside a request could wait for a lock that request's caller holds.
class Forgetter {
 public:
  void Start(fuse_session* session) {
    session_ = session;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // Waits a little for what was added to be told: a caller's next call then
  // finds no stale name. Not for ever: a request still to be served may hold
  // the folder's lock the telling waits for.
  void WaitTold(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    told_.wait_for(lock, most, [&] { return queue_.empty() && !telling_; });
  }
  void Add(UnitFiles::Node parent, const std::string& name) {
    if (session_ == nullptr) return;
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(parent, name);
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      const auto [parent, name] = queue_.front();
      queue_.pop_front();
      telling_ = true;
      lock.unlock();
      (void)fuse_lowlevel_notify_inval_entry(session_, parent, name.c_str(), name.size());
      lock.lock();
      telling_ = false;
      if (queue_.empty()) told_.notify_all();
    }
  }

  fuse_session* session_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable told_;
  bool telling_ = false;
  std::deque<std::pair<UnitFiles::Node, std::string>> queue_;
  bool stopping_ = false;
};

UnitFiles& Files(fuse_req_t request) { return *static_cast<UnitFiles*>(fuse_req_userdata(request)); }

void ReplyEntry(fuse_req_t request, int result, const struct stat& st, const char* name) {
  if (result != 0) {
    fuse_reply_err(request, -result);
    return;
  }
  fuse_entry_param entry{};
  entry.ino = st.st_ino;
  entry.attr = st;
  entry.attr_timeout = kCacheSeconds;
  entry.entry_timeout = Files(request).IsStoredName(st.st_ino, name) ? kCacheSeconds : 0;
  fuse_reply_entry(request, &entry);
}

void ReplyAttr(fuse_req_t request, int result, const struct stat& st) {
  if (result != 0) {
    fuse_reply_err(request, -result);
  } else {
    fuse_reply_attr(request, &st, kCacheSeconds);
  }
}

void Init(void*, fuse_conn_info* connection) {
  // O_TRUNC comes with the open, not as a truncation before it, so a file
  // rewritten in place keeps its old content on the volume until it is put.
  if (connection->capable & FUSE_CAP_ATOMIC_O_TRUNC) connection->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  connection->max_write = 1u << 20;
  connection->max_readahead = 1u << 20;
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  struct stat st {};
  const int result = Files(request).Lookup(parent, name, st);
  if (result == -ENOENT) {
    // Not cached as missing: another spelling may be made at any moment.
    fuse_entry_param none{};
    fuse_reply_entry(request, &none);
    return;
  }
  ReplyEntry(request, result, st, name);
}

void Forget(fuse_req_t request, fuse_ino_t node, uint64_t lookups) {
  Files(request).Forget(node, lookups);
  fuse_reply_none(request);
}

void ForgetMany(fuse_req_t request, size_t count, fuse_forget_data* forgets) {
  for (size_t i = 0; i < count; ++i) Files(request).Forget(forgets[i].ino, forgets[i].nlookup);
  fuse_reply_none(request);
}

void GetAttr(fuse_req_t request, fuse_ino_t node, fuse_file_info*) {
  struct stat st {};
  const int result = Files(request).GetAttr(node, st);
  ReplyAttr(request, result, st);
}

void SetAttr(fuse_req_t request, fuse_ino_t node, struct stat* wanted, int toSet, fuse_file_info*) {
  struct stat st {};
  const int result = Files(request).SetAttr(node, *wanted, toSet, st);
  ReplyAttr(request, result, st);
}

void MakeFolder(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t) {
  struct stat st {};
  const int result = Files(request).MakeFolder(parent, name, st);
  ReplyEntry(request, result, st, name);
}

void MakeNode(fuse_req_t request, fuse_ino_t, const char*, mode_t, dev_t) { fuse_reply_err(request, EPERM); }

void RemoveFile(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const int result = Files(request).RemoveFile(parent, name);
  fuse_reply_err(request, -result);
}

void RemoveFolder(fuse_req_t request, fuse_ino_t parent, const char* name) {
  fuse_reply_err(request, -Files(request).RemoveFolder(parent, name));
}

void Rename(fuse_req_t request, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
            unsigned int flags) {
  const int result = Files(request).Rename(parent, name, newParent, newName, flags);
  fuse_reply_err(request, -result);
}

// A folder's listing, read once when it is opened and handed out in pieces.
struct Listing {
  std::vector<UnitFiles::Listed> entries;
};

void OpenFolder(fuse_req_t request, fuse_ino_t node, fuse_file_info* fi) {
  auto listing = std::make_unique<Listing>();
  if (const int result = Files(request).ListFolder(node, listing->entries)) {
    fuse_reply_err(request, -result);
    return;
  }
  fi->fh = reinterpret_cast<std::uint64_t>(listing.release());
  if (fuse_reply_open(request, fi) != 0) delete reinterpret_cast<Listing*>(fi->fh);
}

void ReadFolder(fuse_req_t request, fuse_ino_t node, size_t size, off_t offset, fuse_file_info* fi) {
  const Listing& listing = *reinterpret_cast<Listing*>(fi->fh);
  std::vector<char> buffer(size);
  std::size_t used = 0;
  const std::size_t total = listing.entries.size() + 2;
  for (auto at = static_cast<std::size_t>(offset); at < total; ++at) {
    struct stat st {};
    std::string name;
    if (at < 2) {
      name = at == 0 ? "." : "..";
      st.st_ino = node;
      st.st_mode = S_IFDIR;
    } else {
      const UnitFiles::Listed& entry = listing.entries[at - 2];
      name = entry.name;
      st.st_ino = entry.node;
      st.st_mode = entry.folder ? S_IFDIR : S_IFREG;
    }
    const std::size_t needed = fuse_add_direntry(request, buffer.data() + used, size - used, name.c_str(), &st,
                                                 static_cast<off_t>(at + 1));
    if (needed > size - used) break;
    used += needed;
  }
  fuse_reply_buf(request, buffer.data(), used);
}

void ReleaseFolder(fuse_req_t request, fuse_ino_t, fuse_file_info* fi) {
  delete reinterpret_cast<Listing*>(fi->fh);
  fuse_reply_err(request, 0);
}

void StatFs(fuse_req_t request, fuse_ino_t) {
  struct statvfs st {};
  Files(request).StatFs(st);
  fuse_reply_statfs(request, &st);
}

void Create(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
  struct stat st {};
  std::uint64_t handle = 0;
  const int result = Files(request).Create(parent, name, mode, fi->flags, st, handle);
  if (result != 0) {
    fuse_reply_err(request, -result);
    return;
  }
  fi->fh = handle;
  fi->keep_cache = 1;  // one node, one state: the kernel's pages of it stay true
  fuse_entry_param entry{};
  entry.ino = st.st_ino;
  entry.attr = st;
  entry.attr_timeout = kCacheSeconds;
  entry.entry_timeout = Files(request).IsStoredName(st.st_ino, name) ? kCacheSeconds : 0;
  if (fuse_reply_create(request, &entry, fi) != 0) (void)Files(request).Release(handle);
}

void Open(fuse_req_t request, fuse_ino_t node, fuse_file_info* fi) {
  std::uint64_t handle = 0;
  const int result = Files(request).Open(node, fi->flags, handle);
  if (result != 0) {
    fuse_reply_err(request, -result);
    return;
  }
  fi->fh = handle;
  fi->keep_cache = 1;
  if (fuse_reply_open(request, fi) != 0) (void)Files(request).Release(handle);
}

void Read(fuse_req_t request, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
  std::vector<std::uint8_t> buffer(size);
  const int result = Files(request).Read(fi->fh, static_cast<std::uint64_t>(offset), buffer);
  if (result < 0) {
    fuse_reply_err(request, -result);
  } else {
    fuse_reply_buf(request, reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(result));
  }
}

void Write(fuse_req_t request, fuse_ino_t, const char* bytes, size_t size, off_t offset, fuse_file_info* fi) {
  const int result =
      Files(request).Write(fi->fh, static_cast<std::uint64_t>(offset), {reinterpret_cast<const std::uint8_t*>(bytes), size});
  if (result < 0) {
    fuse_reply_err(request, -result);
  } else {
    fuse_reply_write(request, static_cast<size_t>(result));
  }
}

void Flush(fuse_req_t request, fuse_ino_t, fuse_file_info* fi) { fuse_reply_err(request, -Files(request).Flush(fi->fh)); }
void Sync(fuse_req_t request, fuse_ino_t, int, fuse_file_info* fi) { fuse_reply_err(request, -Files(request).Sync(fi->fh)); }
void SyncFolder(fuse_req_t request, fuse_ino_t, int, fuse_file_info*) {
  fuse_reply_err(request, -Files(request).CommitBatched());
}
void Release(fuse_req_t request, fuse_ino_t, fuse_file_info* fi) {
  fuse_reply_err(request, -Files(request).Release(fi->fh));
}

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops ops{};
  ops.init = Init;
  ops.lookup = Lookup;
  ops.forget = Forget;
  ops.forget_multi = ForgetMany;
  ops.getattr = GetAttr;
  ops.setattr = SetAttr;
  ops.mknod = MakeNode;
  ops.mkdir = MakeFolder;
  ops.unlink = RemoveFile;
  ops.rmdir = RemoveFolder;
  ops.rename = Rename;
  ops.opendir = OpenFolder;
  ops.readdir = ReadFolder;
  ops.releasedir = ReleaseFolder;
  ops.fsyncdir = SyncFolder;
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

// Serves requests until the folder is unmounted or a signal ends the session,
// putting batched files when they are due in between.
int Serve(fuse_session* session, UnitFiles& files, Forgetter& forgetter) {
  fuse_buf buffer{};
  int result = 0;
  while (!fuse_session_exited(session)) {
    pollfd ready{fuse_session_fd(session), POLLIN, 0};
    const std::optional<std::chrono::milliseconds> due = files.UntilDue();
    const int polled = poll(&ready, 1, due ? static_cast<int>(due->count()) : -1);
    if (polled < 0 && errno != EINTR) {
      result = -errno;
      break;
    }
    if (polled > 0) {
      const int received = fuse_session_receive_buf(session, &buffer);
      if (received == -EINTR || received == -EAGAIN) continue;
      if (received <= 0) {
        if (received < 0 && received != -ENODEV) result = received;
        break;
      }
      fuse_session_process_buf(session, &buffer);
      forgetter.WaitTold(std::chrono::milliseconds(100));
    }
    files.CommitDue();
  }
  std::free(buffer.mem);
  return result;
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

// Each mount of a unit this program serves: its folder and the unit's source, as the kernel lists them.
struct UnitMountEntry {
  std::string folder;
  std::string source;
};

std::vector<UnitMountEntry> UnitMounts() {
  std::vector<UnitMountEntry> mounts;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream words(line);
    std::string id, parent, device, root, point, word;
    words >> id >> parent >> device >> root >> point;
    while (words >> word && word != "-") {
    }
    std::string type, source;
    words >> type >> source;
    if (type == std::string("fuse.") + kSubtype) mounts.push_back({Unescaped(point), Unescaped(source)});
  }
  return mounts;
}

// The source of the unit mounted at `folder` (a path as the kernel gives it), or nothing.
std::optional<std::string> UnitMountedAt(const std::string& folder) {
  for (const UnitMountEntry& mount : UnitMounts()) {
    if (mount.folder == folder) return mount.source;
  }
  return std::nullopt;
}

// The folder a unit's mount serves `source` at (both as real paths), or nothing.
std::optional<std::string> FolderServing(const std::string& source) {
  for (const UnitMountEntry& mount : UnitMounts()) {
    if (mount.source == source) return mount.folder;
  }
  return std::nullopt;
}

// 0 when open files can gather their bytes in `folder`, else why not.
int TempFolderError(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    std::string name = folder + "/kallowen-mount.XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) return errno;
  close(fd);
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) == 0 && st.f_bavail * st.f_frsize < (1u << 20)) return ENOSPC;
  return 0;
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

  // A unit is served once: a second mount of it, read-only or not, would not see the first one's changes.
  // The source by its full path, as every later mount and unmount compares it.
  char* fullSource = realpath(options.source.c_str(), nullptr);
  const std::string source = fullSource != nullptr ? fullSource : options.source;
  std::free(fullSource);
  if (const std::optional<std::string> already = FolderServing(source)) {
    return Outcome::Failure(Status::DeviceBusy, options.source, EBUSY);
  }
  const std::string tempFolder = TempFolder();
  if (const int error = TempFolderError(tempFolder); error != 0 && !options.readOnly) {
    return Outcome::Failure(Status::CannotCreateInFolder, tempFolder, error);
  }

  Forgetter forgetter;
  UnitFiles files(volume, options.readOnly, tempFolder,
                  [&forgetter](UnitFiles::Node parent, const std::string& name) { forgetter.Add(parent, name); });
  const fuse_lowlevel_ops ops = Operations();
  std::vector<std::string> words{"kallowen-cli", "-o", "fsname=" + OptionValue(source),
                                 "-o", std::string("subtype=") + kSubtype, "-o", "default_permissions"};
  if (options.readOnly) words.insert(words.end(), {"-o", "ro"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(words.size()), argv.data());
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &files);
  fuse_opt_free_args(&args);
  if (session == nullptr) return Outcome::Failure(Status::OpenFailed, options.mountPoint);
  if (fuse_session_mount(session, mountPoint.c_str()) != 0) {
    fuse_session_destroy(session);
    return Outcome::Failure(Status::OpenFailed, options.mountPoint);
  }
  HandOverSignals();
  if (fuse_set_signal_handlers(session) != 0) {
    fuse_session_unmount(session);
    fuse_session_destroy(session);
    return Outcome::Failure(Status::OpenFailed, options.mountPoint);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int workingFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fuse_daemonize(options.foreground ? 1 : 0);
  forgetter.Start(session);  // after the fork of a background mount: threads do not survive it
  const int result = Serve(session, files, forgetter);
  (void)files.CommitAll();
  forgetter.Stop();
  fuse_remove_signal_handlers(session);
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  // Back where the command was started, for relative paths after the mount.
  if (workingFolder >= 0) {
    (void)!fchdir(workingFolder);
    close(workingFolder);
  }
  return result < 0 ? Outcome::Failure(Status::ReadFailed, options.mountPoint, -result) : Outcome::Success();
}

namespace {
int gatheredOutput = -1;
}  // namespace

void GatherOutputForSystemLog() {
  std::fflush(stdout);
  std::fflush(stderr);
  gatheredOutput = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (gatheredOutput < 0) return;
  dup2(gatheredOutput, STDOUT_FILENO);
  dup2(gatheredOutput, STDERR_FILENO);
}

void SendGatheredToSystemLog() {
  if (gatheredOutput < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::string text;
  char piece[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(gatheredOutput, piece, sizeof piece, at);
    if (n <= 0) break;
    text.append(piece, static_cast<std::size_t>(n));
    at += n;
  }
  close(gatheredOutput);
  gatheredOutput = -1;
  openlog("kallowen-cli", LOG_PID, LOG_USER);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) syslog(LOG_NOTICE, "%s", line.c_str());
  }
  closelog();
}

Outcome UnmountUnit(const std::string& mountPoint) {
  char* full = realpath(mountPoint.c_str(), nullptr);
  if (full == nullptr) return Outcome::Failure(Status::OpenFailed, mountPoint, errno);
  const std::string folder = full;
  std::free(full);
  const std::optional<std::string> source = UnitMountedAt(folder);
  if (!source) return Outcome::Failure(Status::OpenFailed, mountPoint, EINVAL);
  if (geteuid() == 0) {
    if (umount2(folder.c_str(), 0) != 0) {
      return Outcome::Failure(errno == EBUSY ? Status::DeviceBusy : Status::OpenFailed, mountPoint, errno);
    }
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
      if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Outcome::Failure(Status::OpenFailed, mountPoint, ENOENT);
      return Outcome::Failure(Status::DeviceBusy, mountPoint, EBUSY);
    }
  }
  WaitUntilFree(*source);
  return Outcome::Success();
}

}  // namespace kallowen
