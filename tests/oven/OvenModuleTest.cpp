// The oven module's driver base against its emulator: presence check, dictionary, heater test.
#include <gtest/gtest.h>

#include "OvenFixture.h"
#include "bus/ModuleStatus.h"
#include "temperature/OvenDictionary.h"

namespace sorbex::temperature::test {
namespace {

// Oven states 1, 2 and 7 all show as 10, and both 6 and 9 as stable 1; values outside 0 to 10,
// such as -1 and 0xFFFF, map to 0.
TEST(OvenStates, HostStateOfEachOvenState) {
  const std::pair<int, int> table[] = {{0, 0}, {1, 10}, {2, 10}, {3, 6}, {4, 2}, {5, 5}, {6, 1},
                                       {7, 10}, {8, 15}, {9, 1}, {10, 0}, {-1, 0}, {0xFFFF, 0}};
  for (const auto& [oven, host] : table) EXPECT_EQ(HostTemperatureState(oven), host) << oven;
  // Only a state the host shows as stable ends its wait.
  for (int state = 0; state <= 15; ++state) EXPECT_EQ(HostStateReleases(state), state == 1) << state;
}

class OvenModuleTest : public OvenFixture {};

// Without install the module is only found, so identity and range come from the presence check.
TEST_F(OvenModuleTest, PresentModuleGivesItsIdentityAndRange) {
  Start(services::PlatformFamily::Tamrix, false);
  EXPECT_EQ(oven_->DeviceName, "Ostrel Oven Module");
  EXPECT_EQ(oven_->HardwareVersion, "2.1");
  EXPECT_EQ(oven_->SoftwareVersion, "1.4.0");
  EXPECT_DOUBLE_EQ(oven_->OvenMinTemp, 300);
  EXPECT_DOUBLE_EQ(oven_->OvenMaxTemp, 1000);
  int value = -1;
  // An index outside the dictionary returns kNotInDictionaryStatus and also clears the output from
  // -1 to 0.
  EXPECT_EQ(oven_->ReadSDO(999, value), bus::kNotInDictionaryStatus);
  EXPECT_EQ(value, 0);
}

struct CheckCase {
  const char* name;
  // Applied to the emulator before Start, so it affects the presence check that Start itself runs.
  std::function<void(sim::modules::OvenEmulator&)> fault;
  bool found;
  const char* text;
  double maxTemp;
};

class OvenCheckTest : public OvenFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(OvenCheckTest, PresenceCheck) {
  const CheckCase& c = GetParam();
  c.fault(emulator_);
  Start(services::PlatformFamily::Tamrix, false);
  // Start asserted a found module; a case that expects none checks again after its fault.
  EXPECT_EQ(oven_->CheckForModule() == 0, c.found);
  // An empty text means the case expects no particular status line.
  if (c.text[0] != '\0') {
    EXPECT_TRUE(HasStatus(c.text)) << c.text;
  }
  if (c.found) {
    EXPECT_DOUBLE_EQ(oven_->OvenMaxTemp, c.maxTemp);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OvenCheckTest,
    ::testing::Values(
        CheckCase{"Healthy", [](sim::modules::OvenEmulator&) {}, true, "", 1000},
        // A module that cannot tell its range is still usable, with the family's default.
        CheckCase{"RangeUnreadable",
                  [](sim::modules::OvenEmulator& e) { e.InjectAbort(0x6003, 2, 0x06020000); }, true,
                  "CAN I/O Error, Error reading Oven Max Temp, setting default = 1100K.", 1100}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(OvenModuleTest, ModuleInItsBootLoaderIsNotUsed) {
  Start(services::PlatformFamily::Kelvra, false);
  // The boot state is set after Start, so only the second CheckForModule sees it and fails.
  emulator_.SetBootState(1);
  EXPECT_NE(oven_->CheckForModule(), 0);
  EXPECT_TRUE(HasStatus("CAN I/O Error, Unable to initialize Oven module (InBootState)"));
}

TEST_F(OvenModuleTest, HeaterTestReachesTestStateAndEndsWithoutCurrent) {
  Start(services::PlatformFamily::Tamrix, false);
  ASSERT_EQ(oven_->Initialize(kOvenNode), 0);
  // Turning the test on sets DiagMode; within 200 ms the emulator reports state 7 with heater
  // power.
  EXPECT_EQ(oven_->TestHeater(0.5, true), 0);
  EXPECT_TRUE(oven_->DiagMode.load());
  Run(200);
  EXPECT_EQ(emulator_.OvenState(), 7);
  EXPECT_GT(emulator_.HeaterPowerW(), 0);
  // Turning it off clears DiagMode and leaves the heater without power.
  EXPECT_EQ(oven_->TestHeater(0, false), 0);
  Run(200);
  EXPECT_FALSE(oven_->DiagMode.load());
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
}

TEST_F(OvenModuleTest, HeaterTestThatNeverGetsReadyLeavesTestMode) {
  Start(services::PlatformFamily::Tamrix, false);
  ASSERT_EQ(oven_->Initialize(kOvenNode), 0);
  // An open sensor keeps the module in its error state: the test state never comes.
  emulator_.InjectFault(sim::modules::OvenFault::SensorOpen);
  const std::int64_t start = platform::MsClock();
  // The call returns 1 only after more than kTestLimitMs, then leaves the heater mode at 0 and the
  // heater unpowered.
  EXPECT_EQ(oven_->TestHeater(0.5, true), 1);
  EXPECT_GT(platform::MsClock() - start, TOvenHWBase::kTestLimitMs);
  EXPECT_TRUE(HasStatus("Error!  Timed out reading status during heater test"));
  int mode = -1;
  ASSERT_EQ(oven_->ReadSDO(oven_param::kHeaterMode, mode), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
}

TEST_F(OvenModuleTest, SimulatedOvenIsFoundWithoutTheBus) {
  // Setting the mask before Start makes the session create a simulated oven that reports
  // "Simulating" and passes its heater test.
  mask_ = services::kSimOvenOrController;
  Start(services::PlatformFamily::Brenvo, false);
  EXPECT_EQ(oven_->HardwareVersion, "Simulating");
  EXPECT_EQ(oven_->TestHeater(1, true), 0);
}

}  // namespace
}  // namespace sorbex::temperature::test
