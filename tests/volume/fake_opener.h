#pragma once

#include <map>
#include <optional>
#include <string>

#include "volume/volume_opener.h"

namespace kallowen::testing {

// Counts the opens it is asked for, by access, and hands each on to the
// system's opener: for the path asked for, or for `redirectUpdateTo` where an
// exclusive update is asked for (a service handing out another medium's
// descriptor). With `refusal` set it opens nothing and answers that instead.
class CountingOpener final : public VolumeOpener {
 public:
  std::map<RawVolume::Access, int> calls;
  std::optional<std::string> redirectUpdateTo;
  std::optional<Outcome> refusal;

  Outcome OpenHandle(const std::string& path, RawVolume::Access access, std::intptr_t& handle) override {
    ++calls[access];
    if (refusal) return *refusal;
    const bool redirect = access == RawVolume::Access::ExclusiveUpdate && redirectUpdateTo;
    return SystemVolumeOpener().OpenHandle(redirect ? *redirectUpdateTo : path, access, handle);
  }
};

// Puts `opener` in place for the life of the object, then the one before it.
class ScopedOpener {
 public:
  explicit ScopedOpener(VolumeOpener& opener) : previous_(SetVolumeOpener(&opener)) {}
  ~ScopedOpener() { SetVolumeOpener(previous_); }
  ScopedOpener(const ScopedOpener&) = delete;
  ScopedOpener& operator=(const ScopedOpener&) = delete;

 private:
  VolumeOpener* previous_;
};

}  // namespace kallowen::testing
