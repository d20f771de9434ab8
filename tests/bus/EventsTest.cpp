/*
 * Tests how the bus dispatch routes each node's process data, emergencies and node states to the
 * NodeEvents handler registered for that node, with RecordingEvents logging every call as a
 * string. The fixture starts plain emulated slaves for the AC, motor and oven nodes (oven on node
 * 12), makes TCAN operational and records platform commands. The oven tests can then check the
 * MAPDAT and host-status lines that OvenPdoEvents sends. Other tests cover dropped frames,
 * replaced and cleared handlers, a handler freed mid-delivery, tracing, and the HostStatusCode
 * table.
 */
#include <algorithm>
#include <mutex>

#include "tests/support/BusFixture.h"
#include "bus/BusCallbacks.h"
#include "bus/OvenPdoEvents.h"
#include "cancomm/ZvApi.h"

namespace sorbex::bus::test {
namespace {

constexpr int kOvenNode = 12;

// Records what the dispatch hands one node.
class RecordingEvents final : public NodeEvents {
 public:
  explicit RecordingEvents(std::atomic<int>* calls = nullptr) : calls_(calls) {}
  // Records the PDO number, the length and the first data byte.
  void OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double) override {
    Note("pdo " + std::to_string(pdo) + " len " + std::to_string(length) + " first " + std::to_string(data[0]));
  }
  void OnPdosRead() override { Note("read"); }
  void OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>& data) override {
    Note("emcy " + std::to_string(errorCode) + " " + std::to_string(description) + " " + std::to_string(data[0]));
  }
  void OnNodeState(int event, int data1, int data2) override {
    Note("state " + std::to_string(event) + " " + std::to_string(data1) + " " + std::to_string(data2));
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while the callback thread
    // appends.
    return seen_;
  }

 private:
  void Note(std::string text) {
    // The shared counter is bumped before the lock, so it also counts calls made while another
    // thread holds the list.
    if (calls_ != nullptr) ++*calls_;
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(text));
  }
  std::atomic<int>* calls_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

class EventsTest : public BusFixture {
 protected:
  EventsTest()
      : ac_(AddEmulator<sim::modules::CanSlave>(kAcNode)),
        motor_(AddEmulator<sim::modules::CanSlave>(kMotorNode)),
        oven_(AddEmulator<sim::modules::CanSlave>(kOvenNode)) {
    link_->hooks.platformCommand = [this](const std::string& command, std::string& reply) {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      reply = "0";
      return false;
    };
    Connect();
    can_->Create();
    // Process data are opened for every node before going operational, so each node's PDOs reach
    // the dispatch.
    for (const int node : {kAcNode, kMotorNode, kOvenNode}) OpenProcessData(node);
    EXPECT_EQ(can_->SetOperational(), 0);
    Advance(1);
  }
  void Send(sim::modules::CanSlave& module, int pdo, const Bytes& data) {
    ASSERT_TRUE(module.SendPdo(pdo, data));
    // Advancing 1 ms lets the callback thread dispatch the frame before the test reads the
    // results.
    Advance(1);
  }
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  OvenPdoEvents& Oven() { return *can_->OvenEvents; }

  sim::modules::CanSlave& ac_;
  sim::modules::CanSlave& motor_;
  sim::modules::CanSlave& oven_;
  std::mutex mutex_;
  std::vector<std::string> commands_;
};

class DroppedPdoTest : public EventsTest, public ::testing::WithParamInterface<int> {};

TEST_P(DroppedPdoTest, ProcessDataReachTheDispatchOnlyWhenOperational) {
  auto events = std::make_shared<RecordingEvents>();
  link_->Events().Set(kAcNode, events);
  operationalState_ = GetParam();
  Send(ac_, 1, Bytes{4});
  Send(ac_, 1, Bytes{5});
  EXPECT_TRUE(events->Seen().empty());
  operationalState_ = 0;
  Send(ac_, 1, Bytes{6});
  // In state 0, one PDO yields its record followed by "read", which closes the batch.
  EXPECT_EQ(events->Seen(), (std::vector<std::string>{"pdo 1 len 1 first 6", "read"}));
}

INSTANTIATE_TEST_SUITE_P(States, DroppedPdoTest, ::testing::Values(1, 2));

TEST_F(EventsTest, EachNodesEventsReachOnlyItsHandler) {
  auto events = std::make_shared<RecordingEvents>();
  link_->Events().Set(kMotorNode, events);
  // The AC node has no handler here: its frames are read and dropped.
  ASSERT_TRUE(ac_.SendPdo(1, Bytes{1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(motor_.SendPdo(1, Bytes{7, 8}));
  ASSERT_TRUE(motor_.SendPdo(2, Bytes{9}));
  ac_.RaiseEmergency(0xFF00, 4);
  motor_.RaiseEmergency(0x2310, 5, {6, 0, 0, 0, 0});
  Advance(1);
  // The callback thread may read the two objects in one batch or in two: each batch ends with "read".
  std::vector<std::string> seen = events->Seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "emcy 8976 5 6");
  EXPECT_EQ(seen[seen.size() - 2], "read");
  std::erase(seen, "read");
  EXPECT_EQ(seen, (std::vector<std::string>{"pdo 1 len 2 first 7", "pdo 2 len 1 first 9", "emcy 8976 5 6"}));
  // Cleared, the node is one without a handler again.
  const std::size_t before = events->Seen().size();
  link_->Events().Clear(kMotorNode, events.get());
  Send(motor_, 1, Bytes{7});
  EXPECT_EQ(events->Seen().size(), before);
}

TEST_F(EventsTest, ClearingLeavesANodeTakenOverByAnotherHandler) {
  auto first = std::make_shared<RecordingEvents>();
  auto second = std::make_shared<RecordingEvents>();
  link_->Events().Set(kMotorNode, first);
  link_->Events().Set(kMotorNode, second);
  // Clearing with a handler that is no longer registered leaves the newer one, which sees the PDO
  // and "read".
  link_->Events().Clear(kMotorNode, first.get());
  Send(motor_, 1, Bytes{3});
  EXPECT_TRUE(first->Seen().empty());
  EXPECT_EQ(second->Seen().size(), 2u);
}

// The user-interface thread frees handlers while the callback thread delivers frames to them.
TEST_F(EventsTest, AHandlerFreedWhileFramesArriveIsNeverUsedAfterwards) {
  std::atomic<int> calls{0};
  for (int round = 0; round < 200; ++round) {
    auto events = std::make_shared<RecordingEvents>(&calls);
    link_->Events().Set(kMotorNode, events);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(motor_.SendPdo(1, Bytes{static_cast<std::uint8_t>(i)}));
    // Delivery starts; the handler goes while the callback thread may be dispatching to it.
    platform_.clock().Advance(1);
    // Each round clears and drops the handler while up to five frames may still be dispatching to
    // it.
    link_->Events().Clear(kMotorNode, events.get());
    events.reset();
  }
  Advance(1);
  const int settled = calls.load();
  Send(motor_, 1, Bytes{1});
  // No handler remains registered, so a later frame must add no call.
  EXPECT_EQ(calls.load(), settled);
}

TEST_F(EventsTest, NodeStatesReachTheirHandlerAndAreTracedWhenAsked) {
  logs_.trace.SetSwitches(services::kTraceMotor);
  ClearLogs();
  auto events = std::make_shared<RecordingEvents>();
  link_->Events().Set(40, events);
  ASSERT_EQ(ZV_AddNode(link_->Handle(), 40, 401, 0, 500, 3), 0);
  AddEmulator<sim::modules::CanSlave>(40);
  Advance(1);
  // With the motor trace switch on, the node-state event is traced as well as delivered.
  EXPECT_TRUE(HasTrace("Net E:1 D:40 0 0"));
  EXPECT_EQ(events->Seen(), (std::vector<std::string>{"state 1 0 0"}));
}

TEST_F(EventsTest, ReceivedProcessDataTracedForTheAcModule) {
  logs_.trace.SetSwitches(services::kTraceSorbex);
  ClearLogs();
  Send(ac_, 2, Bytes{1, 2, 3});
  // Node 22's PDO 2 is traced with its bytes, under the AC module's trace switch.
  EXPECT_TRUE(HasTrace("RxPDO Node 22 pdo 2 len 3 data 1,2,3"));
}

TEST_F(EventsTest, OvenTemperatureGoesToTheHostAtMostEveryHalfSecond) {
  Oven().UsingPDOs = true;
  Oven().SetMapChannel("7");
  Send(oven_, 1, RealAndStatus(305.5f, 1));
  const OvenTemperatureRecord first = Oven().Latest();
  EXPECT_EQ(first.value, 305.5f);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(Oven().TempSentTime.load(), first.arrival);
  // Status word 1 maps to host status 10 through HostStatusCode.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MAPDAT 7 -1 305.5 30;", "$RESTAT 1 10;"}));
  Advance(299);
  Send(oven_, 1, RealAndStatus(306.0f, 3));
  // This reading arrives about 300 ms after the first, so nothing is sent and only the latest
  // value is stored.
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Oven().Latest().value, 306.0f);
  Advance(299);
  Send(oven_, 1, RealAndStatus(307.25f, 4));
  // About 600 ms have passed, so the reading is sent again. Status 4 maps to host status 2.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MAPDAT 7 -1 305.5 30;", "$RESTAT 1 10;", "MAPDAT 7 -1 307.25 30;",
                                                  "$RESTAT 1 2;"}));
}

TEST_F(EventsTest, OvenProcessDataIgnoredUnlessUsedAndAboveZero) {
  Send(oven_, 1, RealAndStatus(305.5f, 1));
  Oven().UsingPDOs = true;
  // The first reading came before UsingPDOs was set, and this one is 0, so neither is stored or
  // sent.
  Send(oven_, 1, RealAndStatus(0.0f, 1));
  EXPECT_EQ(Oven().Latest().value, 0.0f);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(EventsTest, RedirectReleasedUnlessTheOvenIsStillMoving) {
  Oven().UsingPDOs = true;
  Oven().RedirectReceived = true;
  Send(oven_, 1, RealAndStatus(300.0f, 6));
  EXPECT_TRUE(Oven().RedirectReceived.load());
  Advance(600);
  Send(oven_, 1, RealAndStatus(300.0f, 0));
  // Status 0 clears RedirectReceived and sends "$REL_SCAN 1" exactly once; status 6 kept it set.
  EXPECT_FALSE(Oven().RedirectReceived.load());
  const auto commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "$REL_SCAN 1");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "$REL_SCAN 1"), 1);
}

TEST_F(EventsTest, TheOvenEventsEndWithTheConnection) {
  Oven().UsingPDOs = true;
  can_->Free();
  Send(oven_, 1, RealAndStatus(305.5f, 1));
  // After Free, oven readings are no longer recorded.
  EXPECT_EQ(Oven().Latest().value, 0.0f);
}

TEST(HostStatusCodes, WordsZeroToEightAndBeyond) {
  const int expected[] = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  for (int word = 0; word <= 8; ++word) EXPECT_EQ(HostStatusCode(word), expected[word]) << word;
  // Any word past 8 maps to -1.
  EXPECT_EQ(HostStatusCode(9), -1);
  EXPECT_EQ(HostStatusCode(0xFFFF), -1);
}

TEST_F(EventsTest, LargeOvenStatusWordSendsNoHostStatus) {
  Oven().UsingPDOs = true;
  Oven().SetMapChannel("3");
  Send(oven_, 1, RealAndStatus(301.0f, 200));
  // Status 200 maps to -1, so only MAPDAT is sent.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MAPDAT 3 -1 301 30;"}));
}

}  // namespace
}  // namespace sorbex::bus::test
