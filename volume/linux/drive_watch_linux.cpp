// SPDX-License-Identifier: GPL-3.0-or-later
// Drives coming and going, from the kernel's uevents: a netlink socket bound to
// the kernel's group hears every "add", "remove" and "change" of a block
// device (a stick, a card, a loop device's backing file) as the kernel makes it.
#include "volume/drive_watch.h"

#include <linux/netlink.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <thread>

namespace kallowen {
namespace {

// Notices come in bursts (the disk, then each partition, then a change): one
// report once this long has passed without another.
constexpr int kQuietMs = 400;

// Whether a uevent ("ACTION@DEVPATH\0KEY=VALUE\0…") is about a block device.
bool IsBlockEvent(std::string_view message) {
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t end = message.find('\0', at);
    const std::string_view field = message.substr(at, end == std::string_view::npos ? end : end - at);
    if (field == "SUBSYSTEM=block") return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

struct DriveWatch::State {
  int socket = -1;
  int stop[2] = {-1, -1};  // a pipe: a byte written ends the thread
  std::thread thread;
};

DriveWatch::DriveWatch(std::function<void()> changed) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (state.socket < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's own notices
  if (::bind(state.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::pipe2(state.stop, O_CLOEXEC) != 0) {
    ::close(state.socket);
    state.socket = -1;
    return;
  }
  state.thread = std::thread([&state, changed = std::move(changed)] {
    bool pending = false;
    std::array<char, 8192> buffer{};
    for (;;) {
      pollfd waits[2] = {{state.socket, POLLIN, 0}, {state.stop[0], POLLIN, 0}};
      const int ready = ::poll(waits, 2, pending ? kQuietMs : -1);
      if (ready < 0) continue;  // a signal
      if (waits[1].revents != 0) return;
      if (ready == 0) {  // quiet since the last notice
        pending = false;
        changed();
        continue;
      }
      const ssize_t got = ::recv(state.socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got > 0 && IsBlockEvent(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) pending = true;
    }
  });
}

DriveWatch::~DriveWatch() {
  State& state = *state_;
  if (state.thread.joinable()) {
    const char stop = 1;
    (void)!::write(state.stop[1], &stop, 1);
    state.thread.join();
  }
  for (const int fd : {state.socket, state.stop[0], state.stop[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

bool DriveWatch::Watching() const { return state_ && state_->thread.joinable(); }

}  // namespace kallowen
