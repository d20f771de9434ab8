// One operation at a time on the motor and the lock-in.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/HardwareLock.h"

namespace sorbex::bus {
namespace {

const std::string kRefusal = "The sample motor and the AC module are in use by another operation.";

// What a nested operation looks like: it works under the caller's token.
bool CentreUnder(const HardwareLock& lock, const HardwareToken& token) { return token.Holds(lock) && lock.Held(); }

TEST(HardwareLock, ASecondClaimIsRefusedWhileHeldFromAnyThread) {
  HardwareLock lock;
  HardwareClaim first = lock.TryAcquire();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first.refusal.empty());

  const HardwareClaim again = lock.TryAcquire();
  EXPECT_FALSE(again);
  EXPECT_EQ(again.refusal, kRefusal);

  auto other = std::async(std::launch::async, [&lock] {
    const HardwareClaim claim = lock.TryAcquire();
    return std::make_pair(static_cast<bool>(claim), claim.refusal);
  });
  const auto [taken, refusal] = other.get();
  EXPECT_FALSE(taken);
  EXPECT_EQ(refusal, kRefusal);
}

TEST(HardwareLock, TheTokensEndFreesIt) {
  HardwareLock lock;
  {
    HardwareClaim claim = lock.TryAcquire();
    ASSERT_TRUE(claim);
    // Moving the token moves the holding, not a second hold.
    HardwareToken moved = std::move(*claim.token);
    claim.token.reset();
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(moved.Holds(lock));
  }
  EXPECT_FALSE(lock.Held());
  auto other = std::async(std::launch::async, [&lock] { return static_cast<bool>(lock.TryAcquire()); });
  EXPECT_TRUE(other.get());
  EXPECT_FALSE(lock.Held());
}

TEST(HardwareLock, ANestedCallWorksUnderTheHoldersToken) {
  HardwareLock lock;
  HardwareClaim run = lock.TryAcquire();
  ASSERT_TRUE(run);
  EXPECT_TRUE(CentreUnder(lock, *run.token));
  // Still the run's after the nested call.
  EXPECT_FALSE(lock.TryAcquire());
  HardwareLock another;
  EXPECT_FALSE(run.token->Holds(another));
}

// Threads racing for it: exactly one holds it at any time.
TEST(HardwareLock, RacingClaimsNeverOverlap) {
  HardwareLock lock;
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> taken{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          HardwareClaim claim = lock.TryAcquire();
          if (!claim) continue;
          ++taken;
          if (holders.fetch_add(1) != 0) ++overlaps;
          holders.fetch_sub(1);
        }
      });
    }
  }
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace sorbex::bus
