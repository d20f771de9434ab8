/*
 * Tests TMotor's bus event handling by sending from a plain emulated module at the motor node: PDO
 * 1 samples kept in the capture buffer, and emergencies that set the fault state and the fault
 * texts. Each test starts with the link connected, the driver registered for the node's events,
 * process data opened and the bus operational. Send moves the clock one step after each frame so
 * the driver has received it before the test checks.
 */
#include "services/BusTimeStamp.h"
#include "bus/TMotor.h"
#include "cancomm/CanFrame.h"
#include "tests/support/BusFixture.h"

namespace sorbex::bus::test {
namespace {

// The driver, registered for its node, receives what a plain module at the motor node sends.
class MotorEventsTest : public BusFixture {
 protected:
  // The driver is created only after Connect and is then registered with the link's events, so
  // frames from kMotorNode reach it. The final clock step lets the change to operational take
  // effect.
  MotorEventsTest() : module_(AddEmulator<sim::modules::CanSlave>(kMotorNode)) {
    Connect();
    motor_ = std::make_shared<TMotor>(link_);
    link_->Events().Set(kMotorNode, motor_);
    OpenProcessData(kMotorNode);
    EXPECT_EQ(can_->SetOperational(), 0);
    Advance(1);
  }
  void Send(int pdo, const Bytes& data) {
    ASSERT_TRUE(module_.SendPdo(pdo, data));
    Advance(1);
  }

  sim::modules::CanSlave& module_;
  std::shared_ptr<TMotor> motor_;
};

// The buffer is filled to one short of its capacity, so the first real sample lands in slot 4999
// and the second finds the buffer full and is not kept.
TEST_F(MotorEventsTest, TheSampleAfterFiveThousandIsDropped) {
  auto& buffer = motor_->Capture.pdo1;
  // Off: nothing is kept.
  Send(1, TwoReals(1.0f, 2.0f));
  EXPECT_EQ(buffer.Count(), 0u);
  motor_->Capture.capturing = true;
  for (std::size_t i = 0; i + 1 < CaptureBuffer<int>::kCapacity; ++i) buffer.Append({0, static_cast<std::uint32_t>(i)});
  const double at = services::BusTimeStamp();
  Send(1, TwoReals(7.0f, 8.0f));
  Send(1, TwoReals(9.0f, 10.0f));
  ASSERT_EQ(buffer.Count(), 5000u);
  // The stored timestamp equals the bus time read just before the send. The stored word is bytes 4
  // to 7 of the payload, which is the second float.
  EXPECT_EQ(buffer.At(4999).timeStamp, at);
  EXPECT_EQ(buffer.At(4999).word, cancomm::GetU32(TwoReals(7.0f, 8.0f).data() + 4));
  EXPECT_EQ(buffer.At(4998).word, 4998u);
  motor_->Capture.Reset();
  EXPECT_EQ(buffer.Count(), 0u);
}

// A 7-byte frame on PDO 1 and a full frame on PDO 2 are both ignored, even while capturing.
TEST_F(MotorEventsTest, OnlyTheFirstProcessDataObjectOfFullLengthIsCaptured) {
  motor_->Capture.capturing = true;
  Send(1, Bytes{1, 2, 3, 4, 5, 6, 7});
  Send(2, TwoReals(1.0f, 2.0f));
  EXPECT_EQ(motor_->Capture.pdo1.Count(), 0u);
}

TEST_F(MotorEventsTest, FatalEmergenciesMarkTheFaultOnce) {
  motor_->EmergencyNumbers.encoder = 1;
  motor_->EmergencyNumbers.followingError = 5;
  motor_->EmergencyNumbers.complianceHigh = 6;
  motor_->EmergencyNumbers.complianceLow = 7;
  module_.RaiseEmergency(0x1000, 5);  // not a module emergency: consumed, nothing set
  module_.RaiseEmergency(0xFF00, 2);  // not a fatal line
  Advance(1);
  EXPECT_EQ(motor_->MotorFault.load(), 0);
  for (const int line : {1, 5, 6, 7}) {
    SCOPED_TRACE(line);
    // Resetting the fault before each line makes every line prove on its own that it sets 2.
    motor_->MotorFault = 0;
    module_.RaiseEmergency(0xFF00, static_cast<std::uint8_t>(line));
    Advance(1);
    EXPECT_EQ(motor_->MotorFault.load(), 2);
  }
  // A handled fault stays handled.
  motor_->MarkFaultHandled();
  module_.RaiseEmergency(0xFF00, 5);
  Advance(1);
  EXPECT_EQ(motor_->MotorFault.load(), 3);
}

TEST_F(MotorEventsTest, FatalFaultTexts) {
  motor_->EmergencyNumbers.encoder = 1;
  motor_->EmergencyNumbers.followingError = 5;
  motor_->EmergencyNumbers.complianceHigh = 6;
  motor_->EmergencyNumbers.complianceLow = 7;
  // Each configured line maps to its text with a trailing space, and an unconfigured line gives an
  // empty string.
  const std::pair<int, const char*> cases[] = {{1, "Motor encoder "},         {5, "Motor following error "},
                                               {6, "Motor compliance high "}, {7, "Motor compliance low "},
                                               {2, ""}};
  for (const auto& [line, text] : cases) EXPECT_EQ(motor_->FatalFaultText(line), text) << line;
}

}  // namespace
}  // namespace sorbex::bus::test
