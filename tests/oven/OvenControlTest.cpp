// Temperatures set through each family's host reach the oven, and the host's wait ends only once
// the oven is stable there.
#include <gtest/gtest.h>

#include <cmath>

#include "OvenFixture.h"

namespace sorbex::temperature::test {
namespace {

// The name becomes the test-name suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P.
struct FamilyCase {
  const char* name;
  services::PlatformFamily family;
};

class OvenSetPointTest : public OvenFixture, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(OvenSetPointTest, HostCommandDrivesTheOvenAndTheWaitEndsWhenStable) {
  // Start installs the oven control by default, so the host's temperature command is redirected to
  // it.
  Start(GetParam().family);
  const bool kelvra = GetParam().family == services::PlatformFamily::Kelvra;
  // 420 K at 600 K/min; 0 means the host accepted the command.
  ASSERT_EQ(HostSetTemperature(420, 600), 0);
  Run(200);
  EXPECT_DOUBLE_EQ(emulator_.TargetK(), 420);
  // While the set point is pending the host reads state 6, not the released state 1.
  EXPECT_EQ(HostState(), 6) << "the command is pending";
  // Recorded so the Kelvra branch can require exactly one more rescan after release.
  const std::int32_t relScansBefore = hostObject_->Platform().RelScanCount();
  // Until the host is told the oven is stable, the oven is not where it was sent.
  const bool released = RunUntil(
      [&] {
        // HostState reads the state through the option's GetTemperature, the same path the host's
        // wait uses.
        const bool stable = HostState() == 1;
        if (stable) {
          EXPECT_NEAR(emulator_.ReadingK(), 420, 1.0);
          // Oven states 6 and 9 are the two that map to host state 1 in the state table of
          // OvenModuleTest.
          EXPECT_TRUE(emulator_.OvenState() == 6 || emulator_.OvenState() == 9);
        }
        return stable;
      },
      180000, 250);
  ASSERT_TRUE(released);
  if (kelvra) {
    Run(1000);
    // On Kelvra, one second after release the host has rescanned once and its mapped channel 24
    // reads about 420.
    EXPECT_EQ(hostObject_->Platform().RelScanCount(), relScansBefore + 1);
    EXPECT_NEAR(hostObject_->Platform().MappedChannels()[24], 420, 1.0);
    EXPECT_EQ(hostObject_->Platform().Restat(1), "1");
  }
  EXPECT_GT(emulator_.HeartbeatsSeen(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, OvenSetPointTest,
                         ::testing::Values(FamilyCase{"Kelvra", services::PlatformFamily::Kelvra},
                                           FamilyCase{"Tamrix", services::PlatformFamily::Tamrix},
                                           FamilyCase{"Brenvo", services::PlatformFamily::Brenvo}),
                         [](const auto& c) { return std::string(c.param.name); });

class OvenControlTest : public OvenFixture {};

// 360 K at 120 K/min, sampled well before the set point gets there.
TEST_F(OvenControlTest, KelvraHostReleasedOnlyAfterStableNotWhileChasing) {
  Start(services::PlatformFamily::Kelvra);
  ASSERT_EQ(HostSetTemperature(360, 120), 0);
  // At 120 K/min the set point takes 30 s to get there: after 10 s the oven is still chasing.
  Run(10000);
  // State 6 would be a stable reading; the oven must still be moving, and no rescan may have been
  // sent.
  ASSERT_NE(emulator_.OvenState(), 6);
  EXPECT_EQ(hostObject_->Platform().RelScanCount(), 0);
}

// Commands at 0 s and 4 s: at 8 s it is 4 s after the last and still pending; at 9.5 s, 5.5 s
// after it, the window has closed.
TEST_F(OvenControlTest, EveryCommandRestartsThePendingWindow) {
  Start(services::PlatformFamily::Tamrix);
  ASSERT_EQ(HostSetTemperature(310, 100), 0);
  Run(4000);
  ASSERT_EQ(HostSetTemperature(312, 100), 0);
  Run(4000);
  EXPECT_TRUE(session_->OvenControl().SetPointPending()) << "5 s after the last command, not the first";
  Run(1500);
  EXPECT_FALSE(session_->OvenControl().SetPointPending());
}

struct RefusalCase {
  const char* name;
  double temperature;
  double rate;
};

class OvenRefusalTest : public OvenFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OvenRefusalTest, CommandOutsideTheOvenRangeIsRefusedAndNothingHeats) {
  Start(services::PlatformFamily::Tamrix);
  // Any nonzero return counts as refused.
  EXPECT_NE(HostSetTemperature(GetParam().temperature, GetParam().rate), 0);
  Run(2000);
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
  // A refusal leaves the oven active and starts no recovery.
  EXPECT_FALSE(session_->OvenControl().Recovering());
  EXPECT_TRUE(oven_->Active.load());
}

// 1500 K lies above and 100 K below the 300–1000 K range the emulated module reports; a zero rate
// and NaN are refused too.
INSTANTIATE_TEST_SUITE_P(Cases, OvenRefusalTest,
                         ::testing::Values(RefusalCase{"AboveMaximum", 1500, 10}, RefusalCase{"BelowMinimum", 100, 10},
                                           RefusalCase{"ZeroRate", 400, 0}, RefusalCase{"NaN", std::nan(""), 10}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OvenControlTest, NoOvenRedirectingMeansTheCommandFails) {
  // Without install nothing redirects, so the option's SetTemperature reports failure in value and
  // leaves nothing pending.
  Start(services::PlatformFamily::Tamrix, false);
  std::int32_t value = 0;
  option_->SetTemperature(400, 10, 0, value);
  EXPECT_NE(value, 0);
  EXPECT_FALSE(session_->OvenControl().SetPointPending());
}

TEST_F(OvenControlTest, ShutDownGivesTheHostBackItsTemperature) {
  Start(services::PlatformFamily::Tamrix);
  EXPECT_TRUE(hostObject_->TemperatureRedirected());
  ASSERT_EQ(HostSetTemperature(350, 300), 0);
  Run(3000);
  EXPECT_GT(emulator_.HeaterPowerW(), 0);
  // Remove turns the heater off within 500 ms, drops the host's redirection and deactivates the
  // oven.
  EXPECT_EQ(session_->OvenControl().Remove(), 0);
  Run(500);
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
  EXPECT_FALSE(hostObject_->TemperatureRedirected());
  EXPECT_FALSE(oven_->Active.load());
}

}  // namespace
}  // namespace sorbex::temperature::test
