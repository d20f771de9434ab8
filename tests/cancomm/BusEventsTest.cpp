/*
 * Tests what a running board delivers through its callbacks: process data, emergencies and
 * heartbeat events. It also covers node search, real-time scaling of timeouts, and the time stamp.
 * Each test sets up nodes or PDOs on board_ and lets the emulated slaves send. Advance then moves
 * the clock and waits for the callbacks to go idle, and the helpers copy what the collecting
 * callbacks stored in Sink(), under its mutex.
 */
#include <gtest/gtest.h>

#include "BusFixture.h"
#include "cancomm/CanMaster.h"

namespace sorbex::cancomm::test {
namespace {

using sim::modules::NmtState;

class BusEventsTest : public BusFixture {
 protected:
  // Returns a copy, so the test reads it without holding the lock.
  std::vector<PdoItem> Pdos() {
    std::lock_guard lock(Sink().mutex);
    return Sink().pdos;
  }
  std::vector<EmcyItem> Emergencies() {
    std::lock_guard lock(Sink().mutex);
    return Sink().emcys;
  }
  // Unlike the other two helpers, this one clears the events as it copies them, so each check sees
  // only what came since the previous call.
  std::vector<EventItem> Events() {
    std::lock_guard lock(Sink().mutex);
    auto events = Sink().events;
    Sink().events.clear();
    return events;
  }
};

TEST_F(BusEventsTest, ProcessDataArriveByCobIdWholeAndStamped) {
  auto& motor = AddSlave(10);
  StartCallbacks();
  // The option passes 0x180 + node and short lengths for every PDO; neither decides the delivery.
  for (std::uint8_t pdo = 1; pdo <= 3; ++pdo) {
    // Only PDOs 1 to 3 of node 10 are created; PDO 4 is not.
    ASSERT_EQ(ZV_CreatePDO(board_, 10, pdo, 0, 1, 1, 7, 0x18A, 0), ZV_OK);
  }
  ASSERT_EQ(ZV_SetOperational(board_, 0), ZV_OK);
  Advance(1);
  ASSERT_EQ(motor.State(), NmtState::kOperational);

  // After 1 + 9 ms the clock reads 10 ms, which appears as the time stamp 0.010 s.
  Advance(9);  // clock at 10 ms
  const std::vector<std::uint8_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(motor.SendPdo(2, eight));
  EXPECT_TRUE(motor.SendPdo(4, eight));  // not created: not delivered
  EXPECT_TRUE(motor.SendPdo(1, std::vector<std::uint8_t>{9, 9, 9}));
  Advance(1);

  // Only PDOs 2 and 1 arrive, in the order they were sent.
  const std::vector<PdoItem> pdos = Pdos();
  ASSERT_EQ(pdos.size(), 2u);
  EXPECT_EQ(pdos[0].node, 10);
  EXPECT_EQ(pdos[0].pdo, 2);
  EXPECT_EQ(pdos[0].length, 8);
  EXPECT_TRUE(std::equal(eight.begin(), eight.end(), pdos[0].data.begin()));
  EXPECT_DOUBLE_EQ(pdos[0].timeStamp, 0.010);
  EXPECT_EQ(pdos[1].pdo, 1);
  EXPECT_EQ(pdos[1].length, 3);
  // Bytes past a short PDO read as 0.
  EXPECT_EQ(pdos[1].data, (std::array<std::uint8_t, 8>{9, 9, 9, 0, 0, 0, 0, 0}));
}

TEST_F(BusEventsTest, ReceivePdosOfANodeAreNotTakenForItsTransmitPdos) {
  StartCallbacks();
  // PDOs 1 to 4 of node 22 are created on board_ only.
  for (std::uint8_t pdo = 1; pdo <= 4; ++pdo) ASSERT_EQ(ZV_CreatePDO(board_, 22, pdo, 0, 1, 8, 7, 0x196, 0), ZV_OK);
  // A second board on the same bus writes node 22's receive PDOs, as another master would.
  std::uint16_t other = 0;
  ASSERT_EQ(ZV_InitBoard(&other, 0, 0, 0, 0), ZV_OK);
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (std::uint8_t pdo = 1; pdo <= 4; ++pdo) EXPECT_EQ(ZV_WritePDO(other, 22, pdo, data), ZV_OK);
  // A raw port sends the four transmit identifiers directly. Exactly these four must be reported,
  // not the second board's writes.
  auto port = bus_->Open();
  const std::uint16_t transmitIds[] = {0x196, 0x296, 0x396, 0x496};
  for (const std::uint16_t id : transmitIds) port->Send(CanFrame(id, data));
  Advance(1);
  ZV_ReleaseBoard(other);
  port->Close();

  const std::vector<PdoItem> pdos = Pdos();
  ASSERT_EQ(pdos.size(), 4u);
  for (std::size_t i = 0; i < pdos.size(); ++i) {
    EXPECT_EQ(pdos[i].node, 22);
    EXPECT_EQ(pdos[i].pdo, i + 1);
  }
}

TEST_F(BusEventsTest, ProcessDataOnlyFromAnOperationalModule) {
  auto& module = AddSlave(22);
  StartCallbacks();
  ASSERT_EQ(ZV_CreatePDO(board_, 22, 1, 0, 1, 8, 7, 0x196, 0), ZV_OK);
  Advance(1);
  // A pre-operational module refuses to send, so SendPdo returns false. Only the PDO sent while
  // operational, filled with 2, is collected.
  EXPECT_FALSE(module.SendPdo(1, std::vector<std::uint8_t>(8, 1)));
  ZV_SetOperational(board_, 22);
  Advance(1);
  EXPECT_TRUE(module.SendPdo(1, std::vector<std::uint8_t>(8, 2)));
  ZV_SetPreOperational(board_, 22);
  Advance(1);
  EXPECT_FALSE(module.SendPdo(1, std::vector<std::uint8_t>(8, 3)));
  ASSERT_EQ(Pdos().size(), 1u);
  EXPECT_EQ(Pdos()[0].data[0], 2);
}

TEST_F(BusEventsTest, CallbackThatStopsEarlyIsCalledAgainWhileItTakesItems) {
  auto& module = AddSlave(22);
  static std::atomic<int> calls{0};
  calls = 0;
  // Takes one PDO per call, like a handler that drops the PDO it took and returns.
  auto takeOne = [] {
    ++calls;
    PdoItem item;
    ZV_ReadPDOEx(Sink().board, &item.node, &item.pdo, &item.length, item.data.data(), &item.timeStamp);
  };
  ASSERT_EQ(ZV_DefineCallbacks(board_, takeOne, nullptr, nullptr, nullptr), ZV_OK);
  ASSERT_EQ(ZV_InitInterface(board_, 0, 0), ZV_OK);
  ZV_CreatePDO(board_, 22, 1, 0, 1, 8, 7, 0x196, 0);
  ZV_SetOperational(board_, 0);
  Advance(1);
  for (std::uint8_t i = 0; i < 3; ++i) module.SendPdo(1, std::vector<std::uint8_t>(8, i));
  Advance(1);
  EXPECT_EQ(calls.load(), 3);
  std::uint8_t node, pdo, length, data[8];
  double stamp;
  // After the third call nothing is left in the queue.
  EXPECT_EQ(ZV_ReadPDOEx(board_, &node, &pdo, &length, data, &stamp), ZV_QUEUE_EMPTY);
}

TEST_F(BusEventsTest, EmergenciesArriveWithTheirBytes) {
  auto& module = AddSlave(22);
  StartCallbacks();
  Advance(1);
  // Emergencies keep their order, code, description and all five data bytes, whatever the code.
  module.RaiseEmergency(0xFF00, 7, {0x55, 0, 0, 0, 0});
  module.RaiseEmergency(0x1000, 2, {1, 2, 3, 4, 5});
  Advance(1);
  const std::vector<EmcyItem> emcys = Emergencies();
  ASSERT_EQ(emcys.size(), 2u);
  EXPECT_EQ(emcys[0].node, 22);
  EXPECT_EQ(emcys[0].errorCode, 0xFF00);
  EXPECT_EQ(emcys[0].description, 7);
  EXPECT_EQ(emcys[0].data, (std::array<std::uint8_t, 5>{0x55, 0, 0, 0, 0}));
  EXPECT_EQ(emcys[1].errorCode, 0x1000);
  EXPECT_EQ(emcys[1].data, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
}

TEST_F(BusEventsTest, HeartbeatConsumerReportsBootLossResumeAndStates) {
  StartCallbacks();
  // Node 10 is watched with a 500 ms heartbeat and a factor of 3, so loss is reported after 1500
  // ms of silence.
  ASSERT_EQ(ZV_AddNode(board_, 10, 401, 0, 500, 3), ZV_OK);
  AddSlave(10);
  Advance(1);
  EXPECT_EQ(Events(), (std::vector<EventItem>{{ZV_EVENT_BOOTUP, 10, 0, 0}}));
  // A node already heard through its heartbeat is found at once.
  EXPECT_EQ(ZV_SearchNode(board_, 10), ZV_OK);

  ZV_SetOperational(board_, 10);
  Advance(200);  // the next heartbeat tells the new state
  EXPECT_EQ(Events(), (std::vector<EventItem>{{ZV_EVENT_STATE_CHANGED, 10, 5, 0}}));

  bus_->SetNodeSilent(10, true);
  Advance(1400);
  EXPECT_TRUE(Events().empty());  // 500 ms x 3 have not passed since the last heartbeat
  Advance(200);
  // Loss is reported only after the 1500 ms window, somewhere between 1400 and 1600 ms of silence.
  EXPECT_EQ(Events(), (std::vector<EventItem>{{ZV_EVENT_HEARTBEAT_LOST, 10, 0, 0}}));
  bus_->SetNodeSilent(10, false);
  Advance(200);
  // The first heartbeat after the silence brings a resumed event that carries the same state 5 as
  // before.
  EXPECT_EQ(Events(), (std::vector<EventItem>{{ZV_EVENT_HEARTBEAT_RESUMED, 10, 5, 0}}));

  // Once deleted, node 10 is no longer watched, and 3000 ms of silence report nothing.
  ZV_DeleteNode(board_, 10);
  bus_->SetNodeSilent(10, true);
  Advance(3000);
  EXPECT_TRUE(Events().empty());
}

TEST_F(BusEventsTest, SearchNodeFindsHeartbeatOrSdoAnswerAndTimesOutOnSilence) {
  auto& quiet = AddSlave(12);
  quiet.Locked([](auto& d) { d.SetUnsigned(0x1017, 0, 0); });  // sends no heartbeat
  AddSlave(10);
  Advance(1);
  Advance(2000);  // long past any heartbeat node 12 might have sent
  // Node 10's heartbeat answers the search without any SDO.
  EXPECT_EQ(ZV_SearchNode(board_, 10), ZV_OK);
  const std::uint64_t before = bus_->FramesCarried();
  // Node 12 sends no heartbeat, so the search costs one SDO request and one reply.
  EXPECT_EQ(ZV_SearchNode(board_, 12), ZV_OK);
  EXPECT_EQ(bus_->FramesCarried() - before, 2u);  // found through its device type
  const std::int64_t start = platform_.clock().NowMs();
  // No node sits at 40, so the search takes exactly the default SDO timeout on the clock.
  EXPECT_EQ(ZV_SearchNode(board_, 40), ZV_TIMEOUT);
  EXPECT_EQ(platform_.clock().NowMs() - start, CanMaster::kDefaultSdoTimeoutMs);
}

// The virtual bus's nodes answer in real time while the clock may run faster: a board opened at a
// real-time scale waits that much longer for answers and heartbeats; the scale goes back to 1 after.
TEST_F(BusEventsTest, ABoardOpenedAtARealTimeScaleWidensItsWatchAndTransferTimeOuts) {
  // Sets the scale to 10 and puts it back to 1 even if an assertion returns early.
  struct Scale {
    Scale() { SetRealTimeScale(10); }
    ~Scale() { SetRealTimeScale(1); }
  } scale;
  // The scale applies to boards opened after it is set, so board_ is reopened and the sink is
  // pointed at the new handle.
  ZV_ReleaseBoard(board_);
  ASSERT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
  Sink().board = board_;
  StartCallbacks();
  ASSERT_EQ(ZV_AddNode(board_, 10, 401, 0, 500, 3), ZV_OK);
  AddSlave(10);
  Advance(1);
  EXPECT_EQ(Events(), (std::vector<EventItem>{{ZV_EVENT_BOOTUP, 10, 0, 0}}));

  bus_->SetNodeSilent(10, true);
  // The watch widens tenfold to 15000 ms, so loss is reported between 14000 and 15200 ms.
  Advance(14000);
  EXPECT_TRUE(Events().empty());  // 500 ms x 3 long past, but not ten times that
  Advance(1200);
  EXPECT_EQ(Events(), (std::vector<EventItem>{{ZV_EVENT_HEARTBEAT_LOST, 10, 0, 0}}));

  const std::int64_t start = platform_.clock().NowMs();
  EXPECT_EQ(ZV_SearchNode(board_, 40), ZV_TIMEOUT);
  // The SDO timeout scales tenfold as well.
  EXPECT_EQ(platform_.clock().NowMs() - start, 10 * CanMaster::kDefaultSdoTimeoutMs);
}

TEST_F(BusEventsTest, TimeStampIsTheProcessClockBeforeAnyBoard) {
  // With no board open, the time stamp follows the process clock: 1500 ms reads as 1.5 s.
  ZV_ReleaseBoard(board_);
  board_ = 0;
  EXPECT_DOUBLE_EQ(ZV_TimeStamp(), 0.0);
  platform_.clock().Advance(1500);
  EXPECT_DOUBLE_EQ(ZV_TimeStamp(), 1.5);
}

}  // namespace
}  // namespace sorbex::cancomm::test
