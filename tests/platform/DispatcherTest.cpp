/*
 * Tests the UI Dispatcher, taken from UiDispatcher() while a TestPlatform exists. A registered
 * window's handler receives posted Messages and timer ticks, and posted tasks run in the same
 * queue. ProcessPending handles what is queued. PumpWait processes messages while MsClock
 * advances, until its span ends or the activation state becomes kDeactivated. On a worker thread,
 * PumpWait waits until deactivation rather than stepping the clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TestPlatform.h"

namespace sorbex::platform {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  // platform is declared before dispatcher, so it is built first and already exists when
  // UiDispatcher() runs in the member initialiser.
  TestPlatform platform;
  Dispatcher& dispatcher = UiDispatcher();
};

TEST_F(DispatcherTest, PumpWaitAdvancesTheManualClockAndRunsTimers) {
  std::vector<std::int64_t> ticks;
  const WindowHandle w = dispatcher.RegisterWindow([&](const Message& m) {
    // wParam carries the timer id given to SetTimer, so only timer 7 is counted.
    if (m.id == kTimerMessage && m.wParam == 7) ticks.push_back(MsClock());
  });
  ASSERT_TRUE(dispatcher.SetTimer(w, 7, 1000));
  // Sets the installed state so that deactivation does not end PumpWait.
  platform.activation().SetState(Activation::kInstalled);
  dispatcher.PumpWait(3500);
  EXPECT_GE(MsClock(), 3500);
  // A 1000 ms timer over 3500 ms falls due at 1000, 2000 and 3000, which gives 3 ticks.
  ASSERT_EQ(ticks.size(), 3u);
  // A tick is handled at the end of the 15 ms step in which it fell due.
  EXPECT_GE(ticks[0], 1000);
  EXPECT_LT(ticks[0], 1015);
  EXPECT_GE(ticks[2], 3000);
  dispatcher.KillTimer(w, 7);
  dispatcher.PumpWait(2000);
  // After KillTimer, another 2000 ms of pumping adds no tick.
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(DispatcherTest, PumpWaitEndsEarlyAtDeactivation) {
  platform.activation().SetState(Activation::kInstalled);
  const WindowHandle w = dispatcher.RegisterWindow([&](const Message& m) {
    // The handler deactivates at the first tick, due at 100 ms, so the 60 s wait should end soon
    // after that.
    if (m.id == kTimerMessage) platform.activation().SetState(Activation::kDeactivated);
  });
  dispatcher.SetTimer(w, 1, 100);
  dispatcher.PumpWait(60'000);
  // Under 200 ms means the pump stopped shortly after the 100 ms tick instead of running the whole
  // 60000.
  EXPECT_LT(MsClock(), 200);
  const std::int64_t before = MsClock();
  dispatcher.PumpWait(60'000);  // already deactivated: processes once and returns
  EXPECT_EQ(MsClock(), before);
}

TEST_F(DispatcherTest, WorkerPumpWaitIsASleepReleasedAtDeactivation) {
  platform.activation().SetState(Activation::kInstalled);
  std::atomic<bool> done{false};
  std::jthread worker([&] {
    dispatcher.PumpWait(10'000'000);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // After 10 ms the worker must still be blocked, because nothing has deactivated yet.
  EXPECT_FALSE(done);
  platform.activation().SetState(Activation::kDeactivated);
  worker.join();
  EXPECT_TRUE(done);
}

TEST_F(DispatcherTest, MessagesFromManyThreadsArriveWholeAndInOrderPerSender) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  const WindowHandle w = dispatcher.RegisterWindow([&](const Message& m) {
    const auto& text = std::any_cast<const std::string&>(m.payload);
    EXPECT_EQ(text, Format("sender %d line %d", m.wParam, m.lParam));
    seen[static_cast<std::size_t>(m.wParam)].push_back(static_cast<int>(m.lParam));
  });
  {
    // The senders live in this inner block, so every jthread is joined before ProcessPending runs.
    std::vector<std::jthread> senders;
    for (int t = 0; t < kThreads; ++t) {
      senders.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          // The fields are id, wParam, lParam and payload; the payload repeats sender and index so
          // the handler can check that each message arrived whole.
          Message m{kUserMessage + 1, t, i, Format("sender %d line %d", t, i)};
          ASSERT_TRUE(dispatcher.Post(w, std::move(m)));
        }
      });
    }
  }
  dispatcher.ProcessPending();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    // Each sender's messages arrive in the order it posted them, even though the four senders
    // interleave.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST_F(DispatcherTest, TasksAndMessagesKeepOneOrderAndUnknownWindowsRefuse) {
  std::vector<int> order;
  const WindowHandle w = dispatcher.RegisterWindow([&](const Message& m) { order.push_back(static_cast<int>(m.wParam)); });
  dispatcher.Post(w, Message{kUserMessage, 1, 0, {}});
  dispatcher.PostTask([&] { order.push_back(2); });
  dispatcher.Post(w, Message{kUserMessage, 3, 0, {}});
  // 3 counts two messages and one task, handled in posting order from one queue.
  EXPECT_EQ(dispatcher.ProcessPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  dispatcher.Post(w, Message{kUserMessage, 4, 0, {}});
  dispatcher.UnregisterWindow(w);
  // Once the window is unregistered, Post refuses, and the message 4 queued earlier is not handled
  // either, as the 0 below shows.
  EXPECT_FALSE(dispatcher.Post(w, Message{}));
  EXPECT_EQ(dispatcher.ProcessPending(), 0u);
}

TEST_F(DispatcherTest, ProcessPendingHandlesOnlyWhatWasQueuedWhenCalled) {
  int handled = 0;
  WindowHandle w = 0;
  w = dispatcher.RegisterWindow([&](const Message&) {
    ++handled;
    dispatcher.Post(w, Message{});  // a handler that always re-posts must not spin forever
  });
  dispatcher.Post(w, Message{});
  // Only the message queued before the call is handled; the handler's re-post waits for the next
  // call.
  EXPECT_EQ(dispatcher.ProcessPending(), 1u);
  EXPECT_EQ(handled, 1);
}

TEST_F(DispatcherTest, AtMostOneTimerMessageIsQueued) {
  int ticks = 0;
  const WindowHandle w = dispatcher.RegisterWindow([&](const Message&) { ++ticks; });
  dispatcher.SetTimer(w, 1, 10);
  // 1000 ms at a 10 ms period would be 100 ticks, yet only one timer message is waiting.
  platform.clock().Advance(1000);  // nothing pumped meanwhile
  dispatcher.ProcessPending();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace sorbex::platform
