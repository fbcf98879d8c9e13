// SPDX-License-Identifier: GPL-3.0-or-later
// The drive watch hears a block device come and go: a loop device attached
// and detached stands in for a stick plugged in and pulled out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/support/loop_device.h"
#include "tests/support/temp_dir.h"
#include "volume/drive_watch.h"

namespace kallowen::testing {
namespace {

class Reports {
 public:
  void Add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Waits for the report after `seen`; the bound only turns a hang into a failure.
  bool WaitPast(int seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ > seen; });
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(DriveWatch, HearsABlockDeviceComeAndGo) {
  Reports reports;
  DriveWatch watch([&reports] { reports.Add(); });
  if (!watch.Watching()) GTEST_SKIP() << "no netlink socket for the kernel's notices here";
  TempDir dir;
  const std::string file = dir.File("stick.img");
  WriteFileBytes(file, std::vector<std::uint8_t>(1u << 20, 0));
  std::string whyNot;
  auto loop = LoopDevice::Attach(file, whyNot);
  if (!loop) GTEST_SKIP() << whyNot;
  EXPECT_TRUE(reports.WaitPast(0)) << "no report for " << loop->path() << " coming";
  const int seen = reports.Count();
  loop.reset();
  EXPECT_TRUE(reports.WaitPast(seen)) << "no report for the loop device going";
}

}  // namespace
}  // namespace kallowen::testing
