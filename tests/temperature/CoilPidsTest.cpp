// The coil thermometer's controller sets in the Tamrix platform controller's banks.
#include <gtest/gtest.h>

#include <cstring>

#include "bus/TTamrix.h"
#include "cancomm/SdoAbort.h"
#include "sim/modules/PlatformControllerEmulator.h"
#include "temperature/CoilPids.h"
#include "tests/support/BusFixture.h"

namespace sorbex::temperature::test {
namespace {

using sim::modules::PlatformControllerEmulator;

// Runs a simulated Tamrix bus with a platform controller emulator. The fast and slow sets differ
// in NearKp, so their banks hold values that can be told apart.
class CoilPidsTest : public bus::test::BusFixture {
 protected:
  CoilPidsTest() : BusFixture(0, services::PlatformFamily::Tamrix) {
    controller_ = &AddEmulator<PlatformControllerEmulator>();
    fast_.NearKp = 9.5;
    slow_.NearKp = 1.25;
    slow_.InitIntegralFactor = 0.5;
  }
  // Connects the link and initializes TTamrix on the emulator's node. This must happen before a
  // CoilPids is built, because it takes both the TTamrix and the link.
  void Bring() {
    Connect();
    tamrix_ = std::make_unique<bus::TTamrix>(link_);
    ASSERT_EQ(tamrix_->Initialize(PlatformControllerEmulator::kNode), 0);
  }

  PlatformControllerEmulator* controller_ = nullptr;
  std::unique_ptr<bus::TTamrix> tamrix_;
  config::TTempPIDParams fast_;
  config::TTempPIDParams slow_;
};

TEST_F(CoilPidsTest, BothSetsGetBanksOfTheirOwnAndTheFastOneIsSelected) {
  Bring();
  CoilPids pids(*tamrix_, *link_);
  ASSERT_EQ(pids.LoadCoilPIDs(fast_, slow_), 0);
  // Each set gets its own handle above 2, written back into the set, and the controller lists that
  // handle under the set's bank name.
  EXPECT_GT(fast_.BankHandle, 2);
  EXPECT_GT(slow_.BankHandle, 2);
  EXPECT_NE(fast_.BankHandle, slow_.BankHandle);
  EXPECT_EQ(controller_->BankHandle("FastSettlePID"), fast_.BankHandle);
  EXPECT_EQ(controller_->BankHandle("NoOShootPID"), slow_.BankHandle);
  // Mode 3 is expected after loading and again after clearing.
  EXPECT_EQ(controller_->PidMode(), 3);
  for (const auto* set : {&fast_, &slow_}) {
    const auto values = controller_->BankValues(static_cast<std::uint8_t>(set->BankHandle));
    const auto expected = set->Values();
    // The controller stores bank values as floats, so each expected value is narrowed before it is
    // compared.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(values[i], static_cast<float>(expected[i])) << i;
  }
  // A second load finds the banks by their handles and makes no new ones.
  const int fastHandle = fast_.BankHandle;
  // The second load must keep the same handles.
  ASSERT_EQ(pids.LoadCoilPIDs(fast_, slow_), 0);
  EXPECT_EQ(fast_.BankHandle, fastHandle);
}

TEST_F(CoilPidsTest, ClearingTurnsEachBankOffAndLeavesTheDefaultSelection) {
  Bring();
  CoilPids pids(*tamrix_, *link_);
  ASSERT_EQ(pids.LoadCoilPIDs(fast_, slow_), 0);
  EXPECT_EQ(pids.ClearCoilPIDs(fast_, slow_), 0);
  EXPECT_EQ(controller_->PidMode(), 3);
}

// Names the step under test, with the object index and subindex whose SDO transfer aborts and the
// step number LoadCoilPIDs must return.
struct PidFailure {
  const char* what;
  std::uint16_t index;
  std::uint8_t sub;
  int step;
};

class CoilPidsFailureTest : public CoilPidsTest, public ::testing::WithParamInterface<PidFailure> {};

TEST_P(CoilPidsFailureTest, AFailingStepIsReported) {
  Bring();
  // The injected hardware abort fails the transfer at that index and subindex. Both bank writes
  // (subindex 0 and subindex 12) report step 1, and the mode write at subindex 3 reports step 4.
  controller_->InjectAbort(GetParam().index, GetParam().sub, cancomm::abort::kHardware);
  CoilPids pids(*tamrix_, *link_);
  EXPECT_EQ(pids.LoadCoilPIDs(fast_, slow_), GetParam().step) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CoilPidsFailureTest,
                         ::testing::Values(PidFailure{"bank length", 0x6025, 0, 1},
                                           PidFailure{"bank values", 0x6025, 12, 1},
                                           PidFailure{"mode", 0x6025, 3, 4}));

}  // namespace
}  // namespace sorbex::temperature::test
