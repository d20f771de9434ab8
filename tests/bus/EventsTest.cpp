#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "tests/support/BusFixture.h"
#include "bus/BusCallbacks.h"
#include "services/BusTimeStamp.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "platform/TextCodec.h"

namespace sorbex::bus::test {
namespace {

constexpr int kOvenNode = 12;
constexpr int kTcmNode = 3;

Bytes Pdo(float value, std::uint16_t status) {
  Bytes data(8, 0);
  std::memcpy(data.data(), &value, 4);
  cancomm::PutU16(&data[4], status);
  return data;
}

Bytes TwoFloats(float a, float b) {
  Bytes data(8);
  std::memcpy(data.data(), &a, 4);
  std::memcpy(data.data() + 4, &b, 4);
  return data;
}

class EventsTest : public BusFixture {
 protected:
  EventsTest()
      : ac_(AddEmulator<sim::modules::CanSlave>(kAcNode)),
        motor_(AddEmulator<sim::modules::CanSlave>(kMotorNode)),
        oven_(AddEmulator<sim::modules::CanSlave>(kOvenNode)),
        tcm_(AddEmulator<sim::modules::CanSlave>(kTcmNode)) {
    link_->hooks.platformCommand = [this](const std::string& command, std::string& reply) {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      reply = "0";
      return false;
    };
    link_->hooks.tracePhasor = [this](const std::string& label, double a, double b) {
      std::lock_guard lock(mutex_);
      phasors_.push_back(label + " " + platform::FormatG(a) + " " + platform::FormatG(b));
    };
    Connect();
    // The module initialisations ask for their process data.
    for (const int node : {kAcNode, kMotorNode, kOvenNode}) {
      for (std::uint8_t pdo = 1; pdo <= 3; ++pdo) {
        EXPECT_EQ(ZV_CreatePDO(link_->Handle(), static_cast<std::uint8_t>(node), pdo, 0, 1, 8, 7,
                               static_cast<std::uint32_t>(0x180 + node), 0),
                  0);
      }
    }
    EXPECT_EQ(can_->SetOperational(), 0);
    Advance(1);
  }
  void Send(sim::modules::CanSlave& module, int pdo, const Bytes& data) {
    ASSERT_TRUE(module.SendPdo(pdo, data));
    Advance(1);
  }
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

  sim::modules::CanSlave& ac_;
  sim::modules::CanSlave& motor_;
  sim::modules::CanSlave& oven_;
  sim::modules::CanSlave& tcm_;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> phasors_;
};

class DroppedPdoTest : public EventsTest, public ::testing::WithParamInterface<int> {};

TEST_P(DroppedPdoTest, ProcessDataReachTheDispatchOnlyWhenOperational) {
  operationalState_ = GetParam();
  Send(ac_, 1, Pdo(4.5f, 1));
  Send(ac_, 1, Pdo(5.5f, 1));
  EXPECT_EQ(link_->thermometer.Snapshot().value, 0.0f);
  operationalState_ = 0;
  Send(ac_, 1, Pdo(6.5f, 1));
  EXPECT_EQ(link_->thermometer.Snapshot().value, 6.5f);
}

INSTANTIATE_TEST_SUITE_P(States, DroppedPdoTest, ::testing::Values(1, 2));

struct ThermometerCase {
  const char* name;
  float value;
  std::uint16_t status;
  float storedValue;
  int storedStatus;
  bool added;
};

class ThermometerTest : public EventsTest, public ::testing::WithParamInterface<ThermometerCase> {};

TEST_P(ThermometerTest, StatusRules) {
  const ThermometerCase& c = GetParam();
  link_->thermometer.Locked([](ThermometerState& s) { s.collecting = true; });
  Advance(250);
  const double sentAt = services::BusTimeStamp();
  Send(ac_, 1, Pdo(c.value, c.status));
  const ThermometerState s = link_->thermometer.Snapshot();
  EXPECT_EQ(s.value, c.storedValue);
  EXPECT_EQ(s.status, c.storedStatus);
  EXPECT_EQ(s.count, c.added ? 1 : 0);
  EXPECT_EQ(s.timeStamp, c.added ? sentAt : 0.0);
  if (c.added) {
    EXPECT_EQ(s.sum, c.value);
    EXPECT_EQ(s.minimum, c.value);
    EXPECT_EQ(s.maximum, c.value);
    EXPECT_EQ(phasors_, (std::vector<std::string>{"MinMax add sample " + platform::FormatG(c.value) + " 1"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ThermometerTest,
    ::testing::Values(ThermometerCase{"Good", 4.25f, 1, 4.25f, 1, true},
                      ThermometerCase{"StatusTwoZeroesTheValue", 4.2f, 2, 0.0f, 2, false},
                      ThermometerCase{"NanWithStatusOne", std::numeric_limits<float>::quiet_NaN(), 1, 0.0f, 0, false},
                      ThermometerCase{"NanWithStatusThree", std::numeric_limits<float>::quiet_NaN(), 3, 0.0f, 3, false},
                      ThermometerCase{"NotAboveZero", -1.0f, 1, -1.0f, 1, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EventsTest, ThermometerAccumulatesUnderTheLock) {
  link_->thermometer.Locked([](ThermometerState& s) { s.collecting = true; });
  for (const float v : {4.0f, 6.0f, 5.0f}) Send(ac_, 1, Pdo(v, 1));
  const ThermometerState s = link_->thermometer.Snapshot();
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.sum, 15.0);
  EXPECT_EQ(s.minimum, 4.0f);
  EXPECT_EQ(s.maximum, 6.0f);
}

struct CaptureCase {
  const char* name;
  int node;
  int pdo;
};

class CaptureTest : public EventsTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureTest, TheSampleAfterFiveThousandIsDropped) {
  const CaptureCase& c = GetParam();
  ScanCapture& capture = link_->capture;
  sim::modules::CanSlave& module = c.node == kAcNode ? ac_ : motor_;
  auto count = [&] {
    return c.node == kMotorNode ? capture.motorPdo1.Count() : c.pdo == 2 ? capture.acPdo2.Count() : capture.acPdo3.Count();
  };
  // Off: nothing is kept.
  Send(module, c.pdo, TwoFloats(1.0f, 2.0f));
  EXPECT_EQ(count(), 0u);
  capture.capturing = true;
  for (std::size_t i = 0; i + 1 < CaptureBuffer<int>::kCapacity; ++i) {
    if (c.node == kMotorNode) {
      capture.motorPdo1.Append({0, static_cast<std::uint32_t>(i)});
    } else {
      (c.pdo == 2 ? capture.acPdo2 : capture.acPdo3).Append({0, static_cast<double>(i), 0});
    }
  }
  const double at = services::BusTimeStamp();
  Send(module, c.pdo, TwoFloats(7.0f, 8.0f));
  Send(module, c.pdo, TwoFloats(9.0f, 10.0f));
  ASSERT_EQ(count(), 5000u);
  if (c.node == kMotorNode) {
    const auto last = capture.motorPdo1.At(4999);
    EXPECT_EQ(last.timeStamp, at);
    EXPECT_EQ(last.word, cancomm::GetU32(TwoFloats(7.0f, 8.0f).data() + 4));
    EXPECT_EQ(capture.motorPdo1.At(4998).word, 4998u);
  } else {
    const auto& buffer = c.pdo == 2 ? capture.acPdo2 : capture.acPdo3;
    EXPECT_EQ(buffer.At(4999).timeStamp, at);
    EXPECT_EQ(buffer.At(4999).first, 7.0);
    EXPECT_EQ(buffer.At(4999).second, 8.0);
    EXPECT_EQ(buffer.At(4998).first, 4998.0);
  }
  capture.Reset();
  EXPECT_EQ(count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Buffers, CaptureTest,
                         ::testing::Values(CaptureCase{"AcPdo2", kAcNode, 2}, CaptureCase{"AcPdo3", kAcNode, 3},
                                           CaptureCase{"MotorPdo1", kMotorNode, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EventsTest, OvenTemperatureGoesToTheHostAtMostEveryHalfSecond) {
  link_->oven.UsingPDOs = true;
  link_->oven.SetMapChannel("7");
  Send(oven_, 1, Pdo(305.5f, 1));
  const OvenTemperatureRecord first = link_->oven.Latest();
  EXPECT_EQ(first.value, 305.5f);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(link_->oven.TempSentTime.load(), first.arrival);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MAPDAT 7 -1 305.5 30;", "$RESTAT 1 10;"}));
  Advance(299);
  Send(oven_, 1, Pdo(306.0f, 3));
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_EQ(link_->oven.Latest().value, 306.0f);
  Advance(299);
  Send(oven_, 1, Pdo(307.25f, 4));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MAPDAT 7 -1 305.5 30;", "$RESTAT 1 10;", "MAPDAT 7 -1 307.25 30;",
                                                  "$RESTAT 1 2;"}));
}

TEST_F(EventsTest, OvenProcessDataIgnoredUnlessUsedAndAboveZero) {
  Send(oven_, 1, Pdo(305.5f, 1));
  link_->oven.UsingPDOs = true;
  Send(oven_, 1, Pdo(0.0f, 1));
  EXPECT_EQ(link_->oven.Latest().value, 0.0f);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(EventsTest, RedirectReleasedUnlessTheOvenIsStillMoving) {
  link_->oven.UsingPDOs = true;
  link_->oven.RedirectReceived = true;
  Send(oven_, 1, Pdo(300.0f, 6));
  EXPECT_TRUE(link_->oven.RedirectReceived.load());
  Advance(600);
  Send(oven_, 1, Pdo(300.0f, 0));
  EXPECT_FALSE(link_->oven.RedirectReceived.load());
  const auto commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "$REL_SCAN 1");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "$REL_SCAN 1"), 1);
}

TEST(HostStatusCodes, WordsZeroToEightAndBeyond) {
  const int expected[] = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  for (int word = 0; word <= 8; ++word) EXPECT_EQ(HostStatusCode(word), expected[word]) << word;
  EXPECT_EQ(HostStatusCode(9), -1);
  EXPECT_EQ(HostStatusCode(0xFFFF), -1);
}

TEST_F(EventsTest, LargeOvenStatusWordSendsNoHostStatus) {
  link_->oven.UsingPDOs = true;
  link_->oven.SetMapChannel("3");
  Send(oven_, 1, Pdo(301.0f, 200));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MAPDAT 3 -1 301 30;"}));
}

TEST_F(EventsTest, EmergencyCallbackSetsFaultsAndFlags) {
  EmergencyNumbers& n = link_->emergencyNumbers;
  n.sorbexDspMissing = 2;
  n.sorbexStopMeasuring = 4;
  n.motorFollowingError = 5;
  n.tcmCoilTemperature = 3;
  std::atomic<int> stops{0};
  link_->hooks.requestMeasurementStop = [&] { ++stops; };

  ac_.RaiseEmergency(0x1000, 2);  // not a module emergency: consumed, nothing set
  Advance(1);
  EXPECT_EQ(link_->faults.SorbexFault.load(), 0);
  ac_.RaiseEmergency(0xFF00, 2);
  ac_.RaiseEmergency(0xFF00, 4);
  motor_.RaiseEmergency(0xFF00, 5);
  tcm_.RaiseEmergency(0xFF00, 3);
  Advance(1);
  EXPECT_EQ(link_->faults.SorbexFault.load(), 2);
  EXPECT_EQ(link_->faults.MotorFault.load(), 2);
  EXPECT_EQ(stops.load(), 1);
  EXPECT_EQ(link_->thermometer.CoilThermFault.load(), 15);
  // A handled fault stays handled.
  link_->faults.MotorFault = 3;
  motor_.RaiseEmergency(0xFF00, 5);
  Advance(1);
  EXPECT_EQ(link_->faults.MotorFault.load(), 3);
}

TEST_F(EventsTest, NetworkEventsAreTracedWhenAsked) {
  logs_.trace.SetSwitches(services::kTraceMotor);
  ClearLogs();
  ASSERT_EQ(ZV_AddNode(link_->Handle(), 40, 401, 0, 500, 3), 0);
  auto& late = AddEmulator<sim::modules::CanSlave>(40);
  (void)late;
  Advance(1);
  EXPECT_TRUE(HasTrace("Net E:1 D:40 0 0"));
}

TEST_F(EventsTest, ReceivedProcessDataTracedForTheAcModule) {
  logs_.trace.SetSwitches(services::kTraceSorbex);
  ClearLogs();
  Send(ac_, 2, Bytes{1, 2, 3});
  EXPECT_TRUE(HasTrace("RxPDO Node 22 pdo 2 len 3 data 1,2,3"));
}

}  // namespace
}  // namespace sorbex::bus::test
