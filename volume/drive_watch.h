#pragma once

#include <functional>
#include <memory>

namespace kallowen {

// Tells when drives come and go, so that drive lists can be filled again.
// `changed` runs on the watcher's own thread, once a burst of the system's
// notices has passed. On Linux the kernel's notices for block devices (a
// netlink socket: no service needed, any user may listen); on Windows the
// window takes WM_DEVICECHANGE itself and this watches nothing. Defined once
// per platform.
class DriveWatch {
 public:
  explicit DriveWatch(std::function<void()> changed);
  ~DriveWatch();  // stops, and waits for `changed` to have returned
  DriveWatch(const DriveWatch&) = delete;
  DriveWatch& operator=(const DriveWatch&) = delete;

  // False where nothing is watched (no socket, or Windows).
  bool Watching() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kallowen
