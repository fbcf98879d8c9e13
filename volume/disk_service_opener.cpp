/*
 * Holds the process-wide leave to ask for a password and the hook to run before asking.
 */
#include "volume/disk_service_opener.h"

#include <atomic>
#include <mutex>

namespace kallowen {
namespace {

std::atomic<bool> mayAsk{false};
std::mutex prepareLock;
std::function<void()> prepareToAsk;

}  // namespace

void SetMayAskForPassword(bool ask) { mayAsk.store(ask); }
bool MayAskForPassword() { return mayAsk.load(); }

void SetBeforeAsking(std::function<void()> prepare) {
  const std::lock_guard<std::mutex> hold(prepareLock);
  prepareToAsk = std::move(prepare);
}

// The hook runs with prepareLock held, so it must not call SetBeforeAsking or RunBeforeAsking
// itself.
void RunBeforeAsking() {
  const std::lock_guard<std::mutex> hold(prepareLock);
  if (prepareToAsk) prepareToAsk();
}

}  // namespace kallowen
