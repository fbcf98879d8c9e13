#include "volume/linux/udisks_client.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace kallowen {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManager = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";

constexpr std::uint64_t Microseconds(int seconds) { return static_cast<std::uint64_t>(seconds) * 1000 * 1000; }

using Clock = std::chrono::steady_clock;

// Until when requests that cannot ask are answered NoAnswer without a call:
// the service has just let one such call go unanswered.
std::atomic<Clock::rep> silentUntil{0};
constexpr auto kSilenceRemembered = std::chrono::seconds(60);

bool RecentlySilent() { return Clock::now().time_since_epoch().count() < silentUntil.load(); }
void RememberSilence() { silentUntil.store((Clock::now() + kSilenceRemembered).time_since_epoch().count()); }

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  bool Is(const char* name) const { return sd_bus_error_has_name(&error_, name) != 0; }
  const char* Text() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// A call that failed for want of an answer: it timed out (NoAnswer), or the
// bus reported the service gone while the call waited (Gone: the same error
// name, "NoReply", before the time was up). Nothing for other failures.
std::optional<UdisksResult> Unanswered(int result, BusError& error, Clock::time_point started, int seconds) {
  const bool noReply = result == -ETIMEDOUT || error.Is(SD_BUS_ERROR_NO_REPLY) || error.Is(SD_BUS_ERROR_TIMEOUT) ||
                       error.Is("org.freedesktop.DBus.Error.TimedOut");
  if (!noReply) return std::nullopt;
  if (Clock::now() - started < std::chrono::seconds(seconds) - std::chrono::milliseconds(500)) {
    return UdisksResult{UdisksAnswer::Gone};
  }
  if (seconds == kQuickAnswerSeconds) RememberSilence();
  return UdisksResult{UdisksAnswer::NoAnswer, -1, ETIMEDOUT, seconds};
}

// The block object for the node ("/org/freedesktop/UDisks2/block_devices/sdb"),
// "" when the service is not there or does not know the device; `failure`
// is set when it did not answer.
std::string ResolveBlockObject(sd_bus* bus, const std::string& devicePath, std::optional<UdisksResult>& failure) {
  BusError error;
  sd_bus_message* raw = nullptr;
  const Clock::time_point started = Clock::now();
  if (const int result = sd_bus_call_method(bus, kService, kManagerPath, kManager, "ResolveDevice", error.get(),
                                            &raw, "a{sv}a{sv}", 1, "path", "s", devicePath.c_str(), 0);
      result < 0) {
    failure = Unanswered(result, error, started, kQuickAnswerSeconds);
    return {};
  }
  const Message reply(raw);
  const char* object = nullptr;
  if (sd_bus_message_enter_container(reply.get(), 'a', "o") <= 0 ||
      sd_bus_message_read(reply.get(), "o", &object) <= 0 || object == nullptr) {
    return {};
  }
  return object;
}

// Whether the service marks the device as the system's own (internal disks,
// and loop devices unless a udev rule says otherwise). Unknown counts as yes.
bool IsSystemDevice(sd_bus* bus, const std::string& object, std::optional<UdisksResult>& failure) {
  BusError error;
  int hint = 1;
  const Clock::time_point started = Clock::now();
  if (const int result = sd_bus_get_property_trivial(bus, kService, object.c_str(), kBlock, "HintSystem",
                                                     error.get(), 'b', &hint);
      result < 0) {
    failure = Unanswered(result, error, started, kQuickAnswerSeconds);
    return true;
  }
  return hint != 0;
}

// UDisks2 reports a failed open as "Error opening device /dev/sdb: <strerror>".
// Its words come in the service's locale: compare with the C library's words
// in the C locale and in ours.
int ErrnoFromMessage(const char* message) {
  const char* colon = std::strrchr(message, ':');
  if (colon == nullptr) return 0;
  const char* reason = colon + 1;
  while (*reason == ' ') ++reason;
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  int found = 0;
  for (int error = 1; error < 256 && found == 0; ++error) {
    if ((c != nullptr && std::strcmp(reason, strerror_l(error, c)) == 0) ||
        std::strcmp(reason, std::strerror(error)) == 0) {
      found = error;
    }
  }
  if (c != nullptr) freelocale(c);
  return found;
}

UdisksResult Refusal(BusError& error) {
  if (error.Is("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain")) return {UdisksAnswer::NotAuthorizedAsk};
  if (error.Is("org.freedesktop.UDisks2.Error.NotAuthorized") ||
      error.Is("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")) {
    return {UdisksAnswer::NotAuthorized};
  }
  if (error.Is("org.freedesktop.UDisks2.Error.Failed")) {
    return {UdisksAnswer::OpenFailed, -1, ErrnoFromMessage(error.Text())};
  }
  // The bus's own errors (no reply in time, the service gone) have an errno.
  return {UdisksAnswer::OpenFailed, -1, sd_bus_error_get_errno(error.get())};
}

// The descriptor must be the device the caller named, not whatever the node
// resolved to inside the service.
bool IsTheDevice(int fd, const std::string& devicePath) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(devicePath.c_str(), &named) == 0 && S_ISBLK(opened.st_mode) &&
         S_ISBLK(named.st_mode) && opened.st_rdev == named.st_rdev;
}

}  // namespace

UdisksResult OpenThroughUdisks(const UdisksRequest& request) {
  if (!request.mayAsk && RecentlySilent()) return {UdisksAnswer::NoAnswer, -1, ETIMEDOUT, kQuickAnswerSeconds};
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return {UdisksAnswer::Unavailable};
  const Bus bus(raw);
  // The bus's default wait (25 s) for every call but the open that may ask.
  sd_bus_set_method_call_timeout(bus.get(), Microseconds(kQuickAnswerSeconds));

  std::optional<UdisksResult> failure;
  const std::string object = ResolveBlockObject(bus.get(), request.devicePath, failure);
  if (failure) return *failure;
  if (object.empty()) return {UdisksAnswer::Unavailable};
  const bool system = IsSystemDevice(bus.get(), object, failure);
  if (failure) return *failure;
  if (system) return {UdisksAnswer::SystemDevice};

  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(bus.get(), &rawCall, kService, object.c_str(), kBlock, "OpenDevice") < 0) {
    return {UdisksAnswer::Unavailable};
  }
  const Message call(rawCall);
  sd_bus_message_set_allow_interactive_authorization(call.get(), request.mayAsk ? 1 : 0);
  // "flags" must be int32: UDisks2 ignores the key, O_EXCL included, in any other type.
  const std::int32_t flags = request.extraFlags;
  const int noInteraction = request.mayAsk ? 0 : 1;
  if (sd_bus_message_append(call.get(), "s", request.readWrite ? "rw" : "r") < 0 ||
      sd_bus_message_open_container(call.get(), 'a', "{sv}") < 0 ||
      (flags != 0 && sd_bus_message_append(call.get(), "{sv}", "flags", "i", flags) < 0) ||
      sd_bus_message_append(call.get(), "{sv}", "auth.no_user_interaction", "b", noInteraction) < 0 ||
      sd_bus_message_close_container(call.get()) < 0) {
    return {UdisksAnswer::Unavailable};
  }

  if (request.mayAsk && request.beforeAsking) request.beforeAsking();
  // A person typing a password, or walking over to the machine first, takes
  // minutes; a call that cannot ask is answered at once or never.
  const int seconds = request.mayAsk ? kAskingAnswerSeconds : kQuickAnswerSeconds;
  BusError error;
  sd_bus_message* rawReply = nullptr;
  const Clock::time_point started = Clock::now();
  if (const int result = sd_bus_call(bus.get(), call.get(), Microseconds(seconds), error.get(), &rawReply);
      result < 0) {
    if (const auto unanswered = Unanswered(result, error, started, seconds)) return *unanswered;
    return Refusal(error);
  }
  const Message reply(rawReply);
  int received = -1;
  if (sd_bus_message_read(reply.get(), "h", &received) < 0 || received < 0) {
    return {UdisksAnswer::OpenFailed, -1, EBADMSG};
  }
  // The reply owns `received` and closes it with the message.
  const int fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return {UdisksAnswer::OpenFailed, -1, errno};
  if (!IsTheDevice(fd, request.devicePath)) {
    ::close(fd);
    return {UdisksAnswer::OpenFailed, -1, ENODEV};
  }
  return {UdisksAnswer::Opened, fd, 0};
}

}  // namespace kallowen
