// Every oven fault ends with the heater off and the operator told; a failed start undoes itself;
// the recovery is bounded; deactivation while heating turns the heater off.
#include <gtest/gtest.h>

#include "OvenFixture.h"

namespace sorbex::temperature::test {
namespace {

using sim::modules::OvenFault;

// A supervision period, the whole recovery, and room for the last shut-down.
constexpr std::int64_t kFaultHandledWithinMs = 10000 + OvenSupervisor::kRecoveryLimitMs + 10000;

struct FaultCase {
  const char* name;
  services::PlatformFamily family;
  OvenFault fault;
  std::vector<std::string> texts;
  bool restartTried;
};

class OvenFaultTest : public OvenFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OvenFaultTest, FaultEndsWithTheHeaterOffAndItsTexts) {
  const FaultCase& c = GetParam();
  Start(c.family);
  ASSERT_EQ(HostSetTemperature(450, 600), 0);
  Run(20000);
  ASSERT_GT(emulator_.HeaterPowerW(), 0);
  ClearLogs();
  emulator_.InjectFault(c.fault);
  // Supervision every 10 s, a bounded recovery, and the module's own heartbeat watch.
  const bool off = RunUntil([&] { return !oven_->Active.load() && !session_->OvenControl().Recovering(); },
                            kFaultHandledWithinMs, 500);
  ASSERT_TRUE(off);
  Run(25000, 500);
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
  for (const std::string& text : c.texts) EXPECT_TRUE(HasStatus(text)) << text;
  EXPECT_EQ(HasStatus("Oven error occurred.  Attempting Recovery..."), c.restartTried);
  // No automatic restart later.
  Run(30000, 1000);
  EXPECT_FALSE(oven_->Active.load());
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OvenFaultTest,
    ::testing::Values(
        FaultCase{"TamrixOverTemperature", services::PlatformFamily::Tamrix, OvenFault::OverTemperature,
                  {"CAN I/O Error, Error!  Oven Temperature out of range, oven must shut down.",
                   "Sample temperature too high. The Oven has been shut down"},
                  false},
        FaultCase{"KelvraOverTemperature", services::PlatformFamily::Kelvra, OvenFault::OverTemperature,
                  {"CAN I/O Error, Error!  Oven Temperature out of range, oven must shut down.",
                   "An unrecoverable Oven Module error occurred. Oven has been shut down"},
                  false},
        FaultCase{"TamrixSensorOpen", services::PlatformFamily::Tamrix, OvenFault::SensorOpen,
                  {"CAN I/O Error, Oven is in error state, cannot continue.",
                   "An unrecoverable Oven Module error occurred. The Oven has been shut down"},
                  true},
        FaultCase{"KelvraSensorOpen", services::PlatformFamily::Kelvra, OvenFault::SensorOpen,
                  {"CAN I/O Error, Oven is in error state, cannot continue.",
                   "An unrecoverable Oven Module error occurred. Oven has been shut down"},
                  true},
        FaultCase{"BrenvoLostNode", services::PlatformFamily::Brenvo, OvenFault::LostNode,
                  {"Oven command error, attempting restart.",
                   "An unrecoverable Oven Module error occurred. The Oven has been shut down"},
                  true}),
    [](const auto& c) { return std::string(c.param.name); });

class OvenLifecycleTest : public OvenFixture {};

TEST_F(OvenLifecycleTest, RecoveryOfALostNodeIsBounded) {
  Start(services::PlatformFamily::Tamrix);
  emulator_.InjectFault(OvenFault::LostNode);
  ASSERT_TRUE(RunUntil([&] { return session_->OvenControl().Recovering(); }, 30000, 500));
  const std::int64_t start = platform::MsClock();
  ASSERT_TRUE(RunUntil([&] { return !session_->OvenControl().Recovering(); }, OvenSupervisor::kRecoveryLimitMs + 5000,
                       500));
  EXPECT_LE(platform::MsClock() - start, OvenSupervisor::kRecoveryLimitMs + 2000);
  EXPECT_EQ(session_->OvenControl().RecoveryPasses(), OvenSupervisor::kRecoveryPasses);
  EXPECT_FALSE(oven_->Active.load());
}

// A restart handles the messages that wait while it loads the module's texts, so the recovery's
// own timer can fall due in the middle of it. That tick must not start a second restart there: the
// two would interleave, the outer one would find the host already redirected by the inner one,
// fail, and leave a recovery without a timer that refuses every command from then on.
TEST_F(OvenLifecycleTest, ARecoveryTickDuringARestartDoesNotStartAnother) {
  Start(services::PlatformFamily::Tamrix);
  ASSERT_EQ(HostSetTemperature(400, 600), 0);
  Run(3000);
  emulator_.InjectFault(OvenFault::LostNode);
  ASSERT_TRUE(RunUntil([&] { return session_->OvenControl().Recovering(); }, 30000, 500));
  // The module comes back, so the recovery gets as far as the restart.
  emulator_.InjectFault(OvenFault::None);
  emulator_.PowerOn();
  bool ticked = false;
  logs_.statusLine.SetLabelChanged([&](const services::StatusLabel& label) {
    if (!ticked && label.text == "Warning!  Oven SROM is empty." &&
        session_->OvenControl().Step() == RecoveryStep::Restart) {
      ticked = true;
      session_->OvenControl().OnRecoveryTick();
    }
  });
  const bool ended = RunUntil([&] { return !session_->OvenControl().Recovering(); },
                              OvenSupervisor::kRecoveryLimitMs + 5000, 500);
  logs_.statusLine.SetLabelChanged({});
  ASSERT_TRUE(ticked);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(oven_->Active.load());
  EXPECT_FALSE(HasStatus("Error recovery failed (start oven)"));
  EXPECT_EQ(HostSetTemperature(420, 600), 0);
  Run(1000);
  EXPECT_DOUBLE_EQ(emulator_.TargetK(), 420);
}

TEST_F(OvenLifecycleTest, FailedStartUndoesItsOwnSteps) {
  Start(services::PlatformFamily::Tamrix, false);
  hostObject_->FailMethod("RegisterRedirect");
  ASSERT_EQ(oven_->Initialize(kOvenNode), 0);
  EXPECT_NE(oven_->StartUp(false), 0);
  EXPECT_TRUE(HasStatus("Error!  Unable to register for temperature redirection."));
  EXPECT_FALSE(oven_->Active.load());
  EXPECT_FALSE(oven_->UsingPDOs.load());
  EXPECT_FALSE(oven_->StartingUp.load());
  // The limits it widened went back to the host's own.
  const auto calls = hostObject_->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetOptionTempLimits"), 2);
  Run(12000);
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
  EXPECT_FALSE(HasStatus("Oven Module timed out, attempting restart."));
}

TEST_F(OvenLifecycleTest, KelvraStartWithoutRedirectRegistrationSendsNoRedirect) {
  Start(services::PlatformFamily::Kelvra, false);
  session_->Platform().UnloadPlatformLibrary();
  ASSERT_EQ(oven_->Initialize(kOvenNode), 0);
  EXPECT_NE(oven_->StartUp(false), 0);
  EXPECT_FALSE(hostObject_->Platform().TemperatureRedirected());
  EXPECT_FALSE(oven_->Active.load());
}

TEST_F(OvenLifecycleTest, DisconnectingWhileHeatingTurnsTheHeaterOff) {
  Start(services::PlatformFamily::Kelvra);
  ASSERT_EQ(HostSetTemperature(500, 600), 0);
  Run(5000);
  ASSERT_GT(emulator_.HeaterPowerW(), 0);
  platform_.activation().SetState(platform::Activation::kDeactivated);
  session_->OvenControl().Stop();
  session_->Disconnect();
  platform_.activation().SetState(platform::Activation::kInstalled);
  Run(500);
  EXPECT_EQ(emulator_.HeaterPowerW(), 0);
  EXPECT_FALSE(hostObject_->Platform().TemperatureRedirected());
}

}  // namespace
}  // namespace sorbex::temperature::test
