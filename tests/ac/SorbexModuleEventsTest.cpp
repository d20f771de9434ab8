/*
 * Puts a plain CAN slave emulator at the AC node and registers a TSorbexModule as that node's
 * event receiver, so the process data and emergencies the slave sends reach the module. Each test
 * sends through Send, which advances the bus one tick, and then reads what the module stored. The
 * tests cover thermometer readings filtered by status, the PDO 2 and 3 capture buffers and their
 * capacity, emergency numbers mapped to the fault and the measurement-stop hook, and fault texts.
 * Phasor traces collect in phasors_ under mutex_.
 */
#include <limits>
#include <mutex>

#include "ac/SorbexModule.h"
#include "services/BusTimeStamp.h"
#include "platform/TextCodec.h"
#include "tests/support/BusFixture.h"

namespace sorbex::ac::test {
namespace {

using bus::test::Bytes;
using bus::test::RealAndStatus;
using bus::test::TwoReals;

// The driver, registered for its node, receives what a plain module at the AC node sends.
class SorbexEventsTest : public bus::test::BusFixture {
 protected:
  // The trace hook is set before Connect, and the module is registered for the node before its
  // process data are opened and the bus goes operational.
  SorbexEventsTest() : ac_(AddEmulator<sim::modules::CanSlave>(bus::test::kAcNode)) {
    // Each trace becomes one string of the label and both values through FormatG, so a case can
    // compare the whole list exactly.
    link_->hooks.tracePhasor = [this](const std::string& label, double a, double b) {
      std::lock_guard lock(mutex_);
      phasors_.push_back(label + " " + platform::FormatG(a) + " " + platform::FormatG(b));
    };
    Connect();
    module_ = std::make_shared<TSorbexModule>(link_);
    link_->Events().Set(bus::test::kAcNode, module_);
    OpenProcessData(bus::test::kAcNode);
    EXPECT_EQ(can_->SetOperational(), 0);
    Advance(1);
  }
  // ASSERT_TRUE here ends only this helper on failure; the one-tick advance follows the transmit,
  // before the caller reads any state.
  void Send(int pdo, const Bytes& data) {
    ASSERT_TRUE(ac_.SendPdo(pdo, data));
    Advance(1);
  }

  sim::modules::CanSlave& ac_;
  std::shared_ptr<TSorbexModule> module_;
  std::mutex mutex_;
  std::vector<std::string> phasors_;
};

// value and status go out in the PDO; storedValue and storedStatus are what the snapshot must
// hold; added says whether the reading enters count, sum, minimum, maximum and time stamp.
struct ThermometerCase {
  const char* name;
  float value;
  std::uint16_t status;
  float storedValue;
  int storedStatus;
  bool added;
};

class SorbexThermometerTest : public SorbexEventsTest, public ::testing::WithParamInterface<ThermometerCase> {};

TEST_P(SorbexThermometerTest, StatusRules) {
  const ThermometerCase& c = GetParam();
  module_->Thermometer.Locked([](bus::ThermometerState& s) { s.collecting = true; });
  Advance(250);
  const double sentAt = services::BusTimeStamp();
  Send(1, RealAndStatus(c.value, c.status));
  const bus::ThermometerState s = module_->Thermometer.Snapshot();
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

// Of these cases only status 1 with a value above zero is added. Status 2 zeroes the value but
// keeps the status, NaN with status 1 leaves status 0, NaN with status 3 keeps 3, and -1 is stored
// but not added. Each case's name becomes the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Readings, SorbexThermometerTest,
    ::testing::Values(ThermometerCase{"Good", 4.25f, 1, 4.25f, 1, true},
                      ThermometerCase{"StatusTwoZeroesTheValue", 4.2f, 2, 0.0f, 2, false},
                      ThermometerCase{"NanWithStatusOne", std::numeric_limits<float>::quiet_NaN(), 1, 0.0f, 0, false},
                      ThermometerCase{"NanWithStatusThree", std::numeric_limits<float>::quiet_NaN(), 3, 0.0f, 3, false},
                      ThermometerCase{"NotAboveZero", -1.0f, 1, -1.0f, 1, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SorbexEventsTest, ThermometerAccumulatesUnderTheLock) {
  module_->Thermometer.Locked([](bus::ThermometerState& s) { s.collecting = true; });
  // Worked: readings 4, 6 and 5 give count 3, sum 15, minimum 4 and maximum 6.
  for (const float v : {4.0f, 6.0f, 5.0f}) Send(1, RealAndStatus(v, 1));
  const bus::ThermometerState s = module_->Thermometer.Snapshot();
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.sum, 15.0);
  EXPECT_EQ(s.minimum, 4.0f);
  EXPECT_EQ(s.maximum, 6.0f);
}

TEST_F(SorbexEventsTest, AShortThermometerObjectIsNotUsed) {
  // A five-byte payload is ignored and the status stays 0; a full reading sent afterwards is still
  // stored.
  Send(1, Bytes{0, 0, 0x88, 0x40, 1});
  EXPECT_EQ(module_->Thermometer.Snapshot().status, 0);
  Send(1, RealAndStatus(4.25f, 1));
  EXPECT_EQ(module_->Thermometer.Snapshot().value, 4.25f);
}

class SorbexCaptureTest : public SorbexEventsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SorbexCaptureTest, TheSampleAfterFiveThousandIsDropped) {
  const int pdo = GetParam();
  auto& buffer = pdo == 2 ? module_->Capture.pdo2 : module_->Capture.pdo3;
  // Off: nothing is kept.
  Send(pdo, TwoReals(1.0f, 2.0f));
  EXPECT_EQ(buffer.Count(), 0u);
  module_->Capture.capturing = true;
  // Prefills kCapacity - 1 entries whose first field is their index, so only the first of the two
  // sends fits: slot 4999 holds 7, 8 and the send time, slot 4998 keeps 4998, and the count stops
  // at 5000.
  for (std::size_t i = 0; i + 1 < bus::CaptureBuffer<int>::kCapacity; ++i) {
    buffer.Append({0, static_cast<double>(i), 0});
  }
  const double at = services::BusTimeStamp();
  Send(pdo, TwoReals(7.0f, 8.0f));
  Send(pdo, TwoReals(9.0f, 10.0f));
  ASSERT_EQ(buffer.Count(), 5000u);
  EXPECT_EQ(buffer.At(4999).timeStamp, at);
  EXPECT_EQ(buffer.At(4999).first, 7.0);
  EXPECT_EQ(buffer.At(4999).second, 8.0);
  EXPECT_EQ(buffer.At(4998).first, 4998.0);
  module_->Capture.Reset();
  EXPECT_EQ(buffer.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Channels, SorbexCaptureTest, ::testing::Values(2, 3));

// Code 0x1000 is consumed without effect even with matching numbers. Under 0xFF00 the dspMissing
// number sets fault 2 and the stopMeasuring number calls the stop hook once. After
// MarkFaultHandled, the same emergency leaves the fault at 3.
TEST_F(SorbexEventsTest, DspEmergencyMarksTheFaultAndStopEmergencyStopsTheRuns) {
  module_->EmergencyNumbers.dspMissing = 2;
  module_->EmergencyNumbers.stopMeasuring = 4;
  std::atomic<int> stops{0};
  link_->hooks.requestMeasurementStop = [&] { ++stops; };
  ac_.RaiseEmergency(0x1000, 2);  // not a module emergency: consumed, nothing set
  ac_.RaiseEmergency(0x1000, 4);
  Advance(1);
  EXPECT_EQ(module_->SorbexFault.load(), 0);
  EXPECT_EQ(stops.load(), 0);
  ac_.RaiseEmergency(0xFF00, 2);
  ac_.RaiseEmergency(0xFF00, 4);
  Advance(1);
  EXPECT_EQ(module_->SorbexFault.load(), 2);
  EXPECT_EQ(stops.load(), 1);
  // A handled fault stays handled.
  module_->MarkFaultHandled();
  ac_.RaiseEmergency(0xFF00, 2);
  Advance(1);
  EXPECT_EQ(module_->SorbexFault.load(), 3);
}

TEST_F(SorbexEventsTest, FatalFaultsAreTheDspLines) {
  module_->EmergencyNumbers.dspMissing = 2;
  module_->EmergencyNumbers.dspProgramming = 3;
  module_->EmergencyNumbers.stopMeasuring = 4;
  const std::pair<int, const char*> cases[] = {
      {2, "SORBEX module DSP card missing "}, {3, "SORBEX module DSP card programming "}, {4, ""}, {1, ""}};
  for (const auto& [line, text] : cases) EXPECT_EQ(module_->FatalFaultText(line), text) << line;
}

}  // namespace
}  // namespace sorbex::ac::test
