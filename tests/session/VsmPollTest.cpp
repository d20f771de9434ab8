// The main window model's poll: its Tag states, its re-arming after a failing step, the recovery of
// a module that went off the bus, and a deactivation that arrives while it initialises.
#include <stdexcept>

#include "VsmFixture.h"
#include "platform/Services.h"
#include "platform/TimerGroup.h"

namespace sorbex::session::test {
namespace {

using VsmPoll = VsmFixture;

TEST_F(VsmPoll, TagStatesFollowInstallationInitialisationAndDeactivation) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Tick(2);  // not armed: nothing happens
  EXPECT_EQ(main_->Tag(), PollTag::Stopped);
  EXPECT_TRUE(StatusTexts().empty());
  EXPECT_TRUE(main_->SystemStatusText().empty());

  main_->StartPoll();
  EXPECT_EQ(main_->Tag(), PollTag::InitRequested);
  // The initialisation runs with the Tag at 2, inside the first tick.
  PollTag seen = PollTag::Stopped;
  logs_.statusLine.SetLabelChanged([&](const services::StatusLabel& label) {
    if (label.text == "Connecting to the CAN network") seen = main_->Tag();
  });
  Tick();
  logs_.statusLine.SetLabelChanged({});
  EXPECT_EQ(seen, PollTag::Initialising);
  EXPECT_EQ(main_->Tag(), PollTag::Running);
  // Brenvo's stand-in platform: 300 K unless told otherwise, and its chamber's state.
  EXPECT_NE(main_->SystemStatusText().find("K, "), std::string::npos) << main_->SystemStatusText();

  const auto motor = session_->Motor();
  ASSERT_NE(motor, nullptr);
  const std::int64_t before = motor->Status.LastTemperatureReadMs.load();
  Tick(2);
  EXPECT_GT(motor->Status.LastTemperatureReadMs.load(), before);

  main_->Stop();
  EXPECT_EQ(main_->Tag(), PollTag::Stopped);
  const std::int64_t stopped = motor->Status.LastTemperatureReadMs.load();
  Tick(3);
  EXPECT_EQ(motor->Status.LastTemperatureReadMs.load(), stopped);
}

// A step that throws is logged; the tick goes on, and so does the poll.
TEST_F(VsmPoll, KeepsPollingAfterAStepThrows) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  int thrown = 0;
  logs_.statusLine.SetLabelChanged([&](const services::StatusLabel& label) {
    if (label.text == "SORBEX II Ready" && thrown++ == 0) throw std::runtime_error("window gone");
  });
  main_->QueueIdle(0);
  const auto motor = session_->Motor();
  Tick();
  EXPECT_EQ(thrown, 1);
  const std::int64_t afterThrow = motor->Status.LastTemperatureReadMs.load();
  Tick(2);
  logs_.statusLine.SetLabelChanged({});
  EXPECT_EQ(main_->Tag(), PollTag::Running);
  EXPECT_GT(motor->Status.LastTemperatureReadMs.load(), afterThrow);
  // The idle "Ready" was due once and is not repeated.
  EXPECT_EQ(thrown, 1);
}

TEST_F(VsmPoll, QueueIdleShowsReadyOnceItIsDue) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  logs_.statusLine.ShowStatus(0, "Measuring completed");
  main_->QueueIdle(5);
  Tick(3);
  EXPECT_EQ(logs_.statusLine.Label().text, "Measuring completed");
  Tick(3);
  EXPECT_EQ(logs_.statusLine.Label().text, "SORBEX II Ready");

  // A status line after the request cancels it.
  main_->QueueIdle(2);
  Tick();
  logs_.statusLine.ShowStatus(0, "Locating sample");
  Tick(4);
  EXPECT_EQ(logs_.statusLine.Label().text, "Locating sample");
}

TEST_F(VsmPoll, AWarningColourFadesAfterTwoMinutesWithItsTextKept) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  logs_.statusLine.ShowStatus(1, "Motor travel is limited.");
  Tick(static_cast<int>(VsmMain::kColourHoldMs / VsmMain::kPollMs) - 1);
  EXPECT_EQ(logs_.statusLine.Label().colour, services::StatusColour::Warning);
  Tick(2);
  EXPECT_EQ(logs_.statusLine.Label().colour, services::StatusColour::Normal);
  EXPECT_EQ(logs_.statusLine.Label().text, "Motor travel is limited.");
}

// The AC module's monitor output is read back every sixth tick while the option is operational.
TEST_F(VsmPoll, ReadsTheMonitorOutputBackEverySixthTick) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  instrument_->AcModule()->Locked([](auto& d) { d.SetUnsigned(0x6020, 1, 2); });
  Tick(VsmMain::kBncEveryTicks);
  EXPECT_EQ(main_->MonitorOutput(), 1);
}

// The AC module hears from the option every second while it runs, and no more once it stops.
TEST_F(VsmPoll, SendsTheReverseHeartbeatEverySecondUntilStopped) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  auto heartbeat = [this] { return instrument_->AcModule()->Locked([](auto& d) { return d.Unsigned(0x6005, 1); }); };
  auto clear = [this] { instrument_->AcModule()->Locked([](auto& d) { d.SetUnsigned(0x6005, 1, 0); }); };
  for (int i = 0; i < 3; ++i) {
    clear();
    Tick();
    EXPECT_EQ(heartbeat(), static_cast<std::uint64_t>(VsmMain::kHeartbeatTimeoutS)) << i;
  }
  main_->Stop();
  clear();
  Tick(3);
  EXPECT_EQ(heartbeat(), 0u);
}

struct DropCase {
  const char* name;
  std::int64_t backAfterMs;
  bool silent;  // found by the unanswered reads rather than by its boot-up message
};

class VsmRecovery : public VsmFixture, public ::testing::WithParamInterface<DropCase> {};

// With the automatic reset the same driver objects come back, whether the module restarted at once
// or stayed silent until the reset's wait.
TEST_P(VsmRecovery, AModuleOffTheBusIsRecoveredInPlace) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings + "AUTORESET=1\n");
  Initialize();
  const auto motor = session_->Motor();
  const auto module = session_->AcModule();
  ClearLogs();

  platform::TimerGroup timers(platform_.clock());
  instrument_->Motor()->PowerOff();
  timers.After(GetParam().backAfterMs, [this] { instrument_->Motor()->PowerOn(); });
  for (int i = 0; i < 60 && !HasStatus("SORBEX II Ready"); ++i) Tick();

  EXPECT_TRUE(HasStatus("Modules Unable to Communicate, Resetting..."));
  // A module that restarted answers again: it needs no reset command, only its set-up.
  EXPECT_EQ(HasStatus("Motor module is offline, attempting to reset..."), GetParam().silent);
  EXPECT_FALSE(HasStatus("SORBEX module is offline, attempting to reset..."));
  EXPECT_TRUE(HasStatus("Initializing Motor module"));
  EXPECT_FALSE(HasStatus("Connecting to the CAN network"));  // the link stayed open
  EXPECT_TRUE(HasStatus("SORBEX II Ready"));
  EXPECT_EQ(operationalState_.load(), 0);
  EXPECT_EQ(session_->Motor(), motor);
  EXPECT_EQ(session_->AcModule(), module);

  const std::int64_t before = motor->Status.LastTemperatureReadMs.load();
  Tick(2);
  EXPECT_EQ(Nmt(*instrument_->Motor()), sim::modules::NmtState::kOperational);
  EXPECT_EQ(main_->Tag(), PollTag::Running);
  EXPECT_GT(motor->Status.LastTemperatureReadMs.load(), before);
}

INSTANTIATE_TEST_SUITE_P(Drops, VsmRecovery,
                         ::testing::Values(DropCase{"Restarted", 500, false}, DropCase{"SilentForAWhile", 20000, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(VsmPoll, AModuleOffTheBusIsReportedWithoutAutoReset) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  ClearLogs();
  instrument_->Motor()->PowerOff();
  Tick(4);
  instrument_->Motor()->PowerOn();
  Tick(20);

  EXPECT_TRUE(HasStatus("Motor module is offline"));
  EXPECT_FALSE(HasStatus("Modules Unable to Communicate, Resetting..."));
  EXPECT_FALSE(HasStatus("SORBEX II Ready"));
  EXPECT_EQ(operationalState_.load(), 2);
  EXPECT_EQ(main_->Tag(), PollTag::Running);
}

// A deactivation handled by a message pump inside the initialisation cancels it; the modules are
// finalised and the link released once it has unwound.
TEST_F(VsmPoll, ADeactivationDuringInitialisationCancelsItAndDisconnectsAfterwards) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  main_->StartPoll();
  bool handled = false;
  // Posted once the motor is being initialised: its waits pump the message.
  logs_.statusLine.SetLabelChanged([&](const services::StatusLabel& label) {
    if (label.text != "Initializing Motor module") return;
    platform_.dispatcher().PostTask([&] {
      platform_.activation().SetState(platform::Activation::kDeactivated);
      main_->Stop();
      main_->DisconnectVsm(false);
      handled = true;
      // Not yet: the initialisation below still holds its drivers.
      EXPECT_TRUE(session_->Connected());
    });
  });
  Tick();
  logs_.statusLine.SetLabelChanged({});
  EXPECT_TRUE(handled);
  EXPECT_EQ(main_->Tag(), PollTag::Stopped);
  EXPECT_NE(main_->ConnectResult(), 0);
  EXPECT_FALSE(session_->Connected());
  // Cancelled before the AC module's turn.
  EXPECT_NE(Nmt(*instrument_->AcModule()), sim::modules::NmtState::kOperational);
  EXPECT_NE(operationalState_.load(), 0);
  Tick(2);
  EXPECT_EQ(main_->Tag(), PollTag::Stopped);
}

}  // namespace
}  // namespace sorbex::session::test
