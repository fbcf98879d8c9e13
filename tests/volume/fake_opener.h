#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "volume/volume_opener.h"

namespace kallowen::testing {

// Counts the opens it is asked for, by access, notes whether each might ask
// the user, and hands each on to the system's opener: for the path asked for,
// or for `redirectUpdateTo` where an exclusive update is asked for (a service
// handing out another medium's descriptor). With `refusal` set it opens
// nothing and answers that instead. Handed to operations in a context.
class CountingOpener final : public VolumeOpener {
 public:
  std::map<Access, int> calls;
  std::vector<bool> mayAsk;  // each open's, in order
  std::optional<std::string> redirectUpdateTo;
  std::optional<Outcome> refusal;

  Outcome OpenHandle(const std::string& path, Access access, bool ask, std::intptr_t& handle) override {
    ++calls[access];
    mayAsk.push_back(ask);
    if (refusal) return *refusal;
    const bool redirect = access == Access::ExclusiveUpdate && redirectUpdateTo;
    return SystemVolumeOpener().OpenHandle(redirect ? *redirectUpdateTo : path, access, ask, handle);
  }

  AccessContext Context(bool ask = false) { return AccessContext{*this, ask}; }
};

}  // namespace kallowen::testing
