#include "sim/modules/AcModuleEmulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "platform/TestPlatform.h"

namespace sorbex::sim::modules {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kNode = AcModuleEmulator::kNode;

// The AC module alone, reached with raw transfers, and the emergencies it sends.
class AcModuleEmulatorTest : public ::testing::Test {
 protected:
  AcModuleEmulatorTest() {
    probe_ = bus_->Open();
    probe_->SetReceiver([this](const cancomm::CanFrame& frame) {
      if (frame.id != cancomm::cob::kEmcy + kNode) return;
      std::lock_guard lock(mutex_);
      emergencies_.push_back(frame);
    });
    cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
    module_.PowerOn();
    platform_.clock().Advance(1);
  }
  ~AcModuleEmulatorTest() override {
    ZV_ReleaseBoard(board_);
    module_.Shutdown();
    probe_->Close();
    cancomm::RegisterTransportFactory({});
  }
  std::int16_t Write(std::uint16_t index, std::uint8_t sub, const Bytes& data) {
    std::uint32_t code = 0;
    return ZV_WriteSDO(board_, kNode, 1, index, sub, static_cast<std::uint16_t>(data.size()), data.data(), &code);
  }
  Bytes Read(std::uint16_t index, std::uint8_t sub) {
    Bytes buffer(64);
    std::uint16_t length = 0;
    std::uint32_t code = 0;
    EXPECT_EQ(ZV_ReadSDO(board_, kNode, 1, index, sub, &length, buffer.data(), 64, &code), ZV_OK);
    buffer.resize(length);
    return buffer;
  }
  static Bytes F32(float v) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
  }
  // The reverse heartbeat with its time-out in seconds.
  void Beat(std::uint16_t seconds) { ASSERT_EQ(Write(0x6005, 1, Bytes{static_cast<std::uint8_t>(seconds), 0}), ZV_OK); }
  void StartDriving() {
    ASSERT_EQ(Write(0x6000, 1, F32(5)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 2, F32(1000)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 3, F32(0.1f)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 6, Bytes{1}), ZV_OK);
    platform_.clock().Advance(200);
    ASSERT_TRUE(module_.DriveOn());
  }
  std::vector<cancomm::CanFrame> Emergencies() {
    std::lock_guard lock(mutex_);
    return emergencies_;
  }

  platform::TestPlatform platform_;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  std::unique_ptr<cancomm::Transport> probe_;
  std::uint16_t board_ = 0;
  AcModuleEmulator module_{kNode, bus_->Open()};
  std::mutex mutex_;
  std::vector<cancomm::CanFrame> emergencies_;
};

// The option's poll keeps the module's drive alive; when it stops, the module switches the drive
// off, stops measuring, says why once and stops watching.
TEST_F(AcModuleEmulatorTest, TheDriveGoesOffWhenTheReverseHeartbeatLapses) {
  Beat(2);
  StartDriving();
  for (int second = 0; second < 5; ++second) {
    platform_.clock().Advance(1000);
    Beat(2);
  }
  EXPECT_TRUE(module_.DriveOn());
  EXPECT_TRUE(Emergencies().empty());

  platform_.clock().Advance(2500);
  EXPECT_FALSE(module_.DriveOn());
  EXPECT_EQ(module_.MeasureStatus(), AcModuleEmulator::kStopped);
  EXPECT_EQ(Read(0x6001, 1), F32(0));
  EXPECT_EQ(Read(0x6005, 1), (Bytes{0, 0}));
  const auto sent = Emergencies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data[2], module_.DescriptionNumber("{15,4}"));
  platform_.clock().Advance(5000);
  EXPECT_EQ(Emergencies().size(), 1u);
}

// A module that drops off the bus loses its drive at once and comes back as after power-on: no
// heartbeat watch, no stale emergency, the set-points and the line frequency to be written again.
TEST_F(AcModuleEmulatorTest, AModuleBackOnTheBusBootsAsAfterPowerOn) {
  Beat(2);
  ASSERT_EQ(Write(0x6A00, 3, Bytes{50, 0}), ZV_OK);
  StartDriving();
  module_.PowerOff();
  EXPECT_FALSE(module_.DriveOn());
  platform_.clock().Advance(10000);
  module_.PowerOn();
  platform_.clock().Advance(1);
  EXPECT_EQ(module_.State(), NmtState::kPreOperational);
  EXPECT_EQ(module_.PendingEmergencies(), 0u);
  EXPECT_EQ(module_.MeasureStatus(), AcModuleEmulator::kStopped);
  EXPECT_EQ(Read(0x6005, 1), (Bytes{0, 0}));
  EXPECT_EQ(Read(0x6000, 1), F32(0));
  EXPECT_EQ(Read(0x6A00, 1), (Bytes{0, 0}));  // line frequency not configured
  platform_.clock().Advance(5000);
  EXPECT_TRUE(Emergencies().empty());
}

}  // namespace
}  // namespace sorbex::sim::modules
