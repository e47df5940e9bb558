#include "core/lock_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "platform/clock.h"
#include "support/engine_fixture.h"

namespace orv {
namespace {

using test::WaitUntilTrue;

using LockTableTest = test::EngineTest;

// A thread that takes a slot and keeps it until Release().
class SlotHolder {
 public:
  explicit SlotHolder(int slot)
      : thread_([this, slot] {
          LockSlot(slot);
          held_ = true;
          while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          UnlockSlot(slot);
        }) {}
  ~SlotHolder() { Release(); }
  bool WaitUntilHeld() { return WaitUntilTrue([this] { return held_.load(); }); }
  void Release() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> held_{false}, release_{false};
  std::thread thread_;
};

TEST_F(LockTableTest, SlotIsRecursiveAndPassesToWaiterOnFullRelease) {
  LockSlot(kSlotScene);
  LockSlot(kSlotScene);
  EXPECT_EQ(SlotDepthHeldByMe(kSlotScene), 2);
  std::atomic<bool> got{false};
  std::thread other([&] {
    LockSlot(kSlotScene);
    got = true;
    UnlockSlot(kSlotScene);
  });
  ASSERT_TRUE(WaitUntilTrue([] { return SlotWaiterCount(kSlotScene) == 1; }));
  UnlockSlot(kSlotScene);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());  // still held once
  UnlockSlot(kSlotScene);
  other.join();
  EXPECT_TRUE(got.load());
}

TEST_F(LockTableTest, WaitersAreServedInArrivalOrder) {
  LockSlot(kSlotScene);
  std::vector<int> order;
  std::mutex orderMutex;
  auto taker = [&](int id) {
    LockSlot(kSlotScene);
    {
      std::lock_guard<std::mutex> g(orderMutex);
      order.push_back(id);
    }
    UnlockSlot(kSlotScene);
  };
  std::vector<std::thread> threads;
  for (int id = 1; id <= 3; ++id) {
    threads.emplace_back(taker, id);
    ASSERT_TRUE(WaitUntilTrue([&] { return SlotWaiterCount(kSlotScene) == id; }));
  }
  UnlockSlot(kSlotScene);
  // The releasing thread retakes at once: it queues behind the waiters.
  LockSlot(kSlotScene);
  {
    std::lock_guard<std::mutex> g(orderMutex);
    order.push_back(0);
  }
  UnlockSlot(kSlotScene);
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(LockTableTest, WaitGoesOnPastTheFirstSecond) {
  FakeClock clock;
  ScopedClock use(&clock);
  LockSlot(kSlotScene);
  std::atomic<bool> got{false};
  std::thread other([&] {
    LockSlot(kSlotScene);
    got = true;
    UnlockSlot(kSlotScene);
  });
  ASSERT_TRUE(WaitUntilTrue([&] { return clock.Waiters() == 1; }));
  clock.Advance(1500);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());
  UnlockSlot(kSlotScene);
  other.join();
  EXPECT_TRUE(got.load());
}

TEST_F(LockTableTest, UnlockByNonOwnerIsIgnored) {
  LockSlot(kSlotText);
  std::thread([] { UnlockSlot(kSlotText); }).join();
  EXPECT_EQ(SlotDepthHeldByMe(kSlotText), 1);
  std::atomic<bool> got{false};
  std::thread other([&] {
    LockSlot(kSlotText);
    got = true;
    UnlockSlot(kSlotText);
  });
  ASSERT_TRUE(WaitUntilTrue([] { return SlotWaiterCount(kSlotText) == 1; }));
  EXPECT_FALSE(got.load());
  UnlockSlot(kSlotText);
  other.join();
}

// A quit does not open the slot to everyone: a script thread finishing its
// statement and the frame thread finishing its turn still take turns. The
// holder's release after the quit hands the slot on in arrival order.
TEST_F(LockTableTest, AfterTheQuitASlotStillKeepsOutAllButItsHolder) {
  FakeClock clock;  // the bound after the quit never runs out here
  ScopedClock use(&clock);
  SlotHolder holder(kSlotScene);
  ASSERT_TRUE(holder.WaitUntilHeld());
  std::mutex orderMutex;
  std::vector<int> order;
  std::atomic<int> inside{0}, mostInside{0}, done{0};
  auto taker = [&](int id) {
    LockSlot(kSlotScene);
    const int now = ++inside;
    mostInside = std::max(mostInside.load(), now);
    {
      std::lock_guard<std::mutex> g(orderMutex);
      order.push_back(SlotDepthHeldByMe(kSlotScene) == 1 ? id : -id);
    }
    --inside;
    UnlockSlot(kSlotScene);
    ++done;
  };
  std::thread before(taker, 1);  // already waiting when the quit comes
  ASSERT_TRUE(WaitUntilTrue([] { return SlotWaiterCount(kSlotScene) == 1; }));
  SignalQuit();
  std::thread after(taker, 2);  // asks only after the quit
  ASSERT_TRUE(WaitUntilTrue([&] { return SlotWaiterCount(kSlotScene) == 2 || done.load() > 0; }));
  EXPECT_EQ(done.load(), 0) << "a waiter went in while the holder held the slot";
  holder.Release();
  before.join();
  after.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(mostInside.load(), 1);
}

// A holder that never lets go (stuck) holds up no one for long: 1500 ms after
// the quit its waiters go on without the slot, and their places in the queue
// do not hold up whoever comes once the slot is free.
TEST_F(LockTableTest, AfterTheQuitAWaiterGivesUpOnAStuckHolderAndTheQueueMovesOn) {
  FakeClock clock(5000);
  ScopedClock use(&clock);
  SlotHolder holder(kSlotScene);
  ASSERT_TRUE(holder.WaitUntilHeld());
  SignalQuit();
  std::atomic<int> depthSeen{-1};
  std::thread waiter([&] {
    LockSlot(kSlotScene);
    depthSeen = SlotDepthHeldByMe(kSlotScene);
    UnlockSlot(kSlotScene);  // not its own: ignored
  });
  ASSERT_TRUE(WaitUntilTrue([&] { return SlotWaiterCount(kSlotScene) == 1 && clock.Waiters() == 1; }));
  clock.Advance(1499);
  ASSERT_TRUE(WaitUntilTrue([&] { return clock.Waiters() == 1; }));
  EXPECT_EQ(depthSeen.load(), -1) << "gave up before its time";
  clock.Advance(1);
  waiter.join();
  EXPECT_EQ(depthSeen.load(), 0);
  EXPECT_EQ(SlotWaiterCount(kSlotScene), 0);
  // Past the bound a call returns at once, without the slot.
  LockSlot(kSlotScene);
  EXPECT_EQ(SlotDepthHeldByMe(kSlotScene), 0);
  holder.Release();
  // The slot is free again: the next taker gets it, past the tickets given up.
  LockSlot(kSlotScene);
  EXPECT_EQ(SlotDepthHeldByMe(kSlotScene), 1);
  UnlockSlot(kSlotScene);
  EXPECT_EQ(SlotDepthHeldByMe(kSlotScene), 0);
}

TEST_F(LockTableTest, SlotsThatDoNotExistAreNoOps) {
  for (int slot : {0, 11, 16, 17, -1}) {
    LockSlot(slot);
    EXPECT_EQ(SlotDepthHeldByMe(slot), 0) << slot;
    UnlockSlot(slot);
  }
  // A table that was torn down: taking and releasing do nothing, and a thread
  // blocked on a slot is let go.
  SlotHolder holder(kSlotImages);
  ASSERT_TRUE(holder.WaitUntilHeld());
  std::thread blocked([] { LockSlot(kSlotImages); });
  ASSERT_TRUE(WaitUntilTrue([] { return SlotWaiterCount(kSlotImages) == 1; }));
  TearDownLockTable();
  blocked.join();
  LockSlot(kSlotImages);
  EXPECT_EQ(SlotDepthHeldByMe(kSlotImages), 0);
  holder.Release();
  // A new table has fresh slots.
  InitLockTable();
  LockSlot(kSlotImages);
  EXPECT_EQ(SlotDepthHeldByMe(kSlotImages), 1);
  UnlockSlot(kSlotImages);
}

TEST_F(LockTableTest, CommandLockNeverHasTwoHolders) {
  constexpr int kThreads = 8;
  std::atomic<int> holders{0}, maxHolders{0}, taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 300; ++n) {
        bool ok = (i % 2) ? TakeCommandLock() : TryTakeCommandLock();
        if (!ok) {
          WaitForCommandLockRelease(10);
          continue;
        }
        int now = ++holders;
        int seen = maxHolders.load();
        while (now > seen && !maxHolders.compare_exchange_weak(seen, now)) {
        }
        ++taken;
        --holders;
        ReleaseCommandLock();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(maxHolders.load(), 1);
  EXPECT_GE(taken.load(), 4 * 300);  // every blocking taker got it each time
  EXPECT_TRUE(Engine().commandLock.IsSet());
}

TEST_F(LockTableTest, BlockingCommandLockTakeEndsOnQuit) {
  ASSERT_TRUE(TryTakeCommandLock());
  EXPECT_FALSE(TryTakeCommandLock());
  std::atomic<int> result{-1};
  std::thread taker([&] { result = TakeCommandLock() ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), -1);
  SignalQuit();
  taker.join();
  EXPECT_EQ(result.load(), 0);
}

}  // namespace
}  // namespace orv
