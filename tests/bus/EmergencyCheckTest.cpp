/*
 * Tests TCAN::CheckEmergencies against typed emulators on the AC and motor nodes. It covers how
 * records become logged warning lines, how repeats are counted and flushed, when polling is
 * skipped or ends, and how a fatal fault halts the option once. The fixture builds TCAN with test
 * modules and loads each module's description lines. It also swaps the link hooks for recorders of
 * platform commands, stop reasons, unlocated samples and motor shutdowns, so each test can inspect
 * those side effects afterwards.
 */
#include <mutex>

#include "tests/support/BusFixture.h"
#include "cancomm/CanFrame.h"

namespace sorbex::bus::test {
namespace {


// Description lines of the typed emulator: 1 "{1,0} Power on", 2 "{14,0} ...", 3 "{14,1} ... %d",
// 4 "{15,4} ...", 5 "{8,1} Following error %ld", 6 "{2,2} Levels %d and %d".
class EmergencyCheckTest : public BusFixture {
 protected:
  EmergencyCheckTest() : BusFixture(0, services::PlatformFamily::Kelvra) {
    ac_ = &AddEmulator<TypedModuleEmulator>(kAcNode);
    motor_ = &AddEmulator<TypedModuleEmulator>(kMotorNode);
    can_ = std::make_unique<TCAN>(
        link_, ModuleFactories{[](const auto& link) { return std::make_shared<TestModule>(link, kAcNode); },
                               [](const auto& link) {
                                 return std::make_shared<TestModule>(link, kMotorNode, services::kSimMotor, services::kTraceMotor);
                               },
                               {}});
    can_->Create();
    Connect();
    for (TModule* module : {can_->SorbexModule.get(), can_->Motor.get()}) {
      module->LoadEmcyDescription(module->nodeId, module->EmergencyDescription);
    }
    // Records each platform command under mutex_. It answers "1" while sequenceRunning_ is set,
    // which is the reply the fault tests expect to be followed by "SEQCTRL 0".
    link_->hooks.platformCommand = [this](const std::string& command, std::string& reply) {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      reply = sequenceRunning_ ? "1" : "0";
      return false;
    };
    link_->hooks.measurementRunning = [this] { return measuring_; };
    link_->hooks.stopMeasurementDialogs = [this](int reason) { stopReasons_.push_back(reason); };
    link_->hooks.markSampleNotLocated = [this] { ++notLocated_; };
    link_->hooks.shutDownMotor = [this] { ++shutDowns_; };
    ClearLogs();
  }

  TestModule& Ac() { return static_cast<TestModule&>(*can_->SorbexModule); }
  TestModule& Motor() { return static_cast<TestModule&>(*can_->Motor); }

  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const auto& s : StatusTexts()) {
      // The prefix "CAN I/O Warning, " is 17 characters, so each kept line starts at "Emcy".
      if (s.starts_with("CAN I/O Warning, Emcy")) out.push_back(s.substr(17));
    }
    return out;
  }

  TypedModuleEmulator* ac_ = nullptr;
  TypedModuleEmulator* motor_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  bool sequenceRunning_ = true;
  bool measuring_ = false;
  std::vector<int> stopReasons_;
  int notLocated_ = 0;
  int shutDowns_ = 0;
};

TEST_F(EmergencyCheckTest, RepeatsAreCountedAndReportedBeforeTheNextMessage) {
  for (int i = 0; i < 5; ++i) ac_->RaiseEmergency(0xFF00, 1);
  // The data words are little-endian: 0x10 0x27 is 0x2710 = 10000, and 0x20 0x4E is 0x4E20 =
  // 20000.
  ac_->RaiseEmergency(0xFF00, 6, {0, 0x10, 0x27, 0x20, 0x4E});
  can_->CheckEmergencies(0);
  // The first record is logged, and the four identical ones after it are folded into one
  // "repeated" line. That line is written before the differing message.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Emcy 22,1 {1,0} Power on",
                                                  "Emcy 22,1 {1,0} Power on. Message repeated 4 times.",
                                                  "Emcy 22,6 {2,2} Levels 10000 and 20000"}));
  EXPECT_EQ(ac_->PendingEmergencies(), 0u);
  // Emergencies are logged, never shown.
  EXPECT_EQ(logs_.statusLine.Label().text, "");
}

TEST_F(EmergencyCheckTest, LongPlaceholderTakesTheLastFourBytes) {
  // %ld reads the last four data bytes, 85, 0, 0, 0, as the value 85.
  motor_->RaiseEmergency(0xFF00, 5, {0, 85, 0, 0, 0});
  can_->CheckEmergencies(0);
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Emcy 10,5 {8,1} Following error 85"}));
}

TEST_F(EmergencyCheckTest, OtherErrorCodesAreConsumedWithoutAMessage) {
  // Only error code 0xFF00 produces a line. The other codes are still drained from the queues.
  ac_->RaiseEmergency(0x2310, 1);
  motor_->RaiseEmergency(0x4210, 5);
  can_->CheckEmergencies(0);
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(ac_->PendingEmergencies(), 0u);
  EXPECT_EQ(motor_->PendingEmergencies(), 0u);
}

TEST_F(EmergencyCheckTest, FinalFlushReportsTheRepeatsAndChecksStopAfterIt) {
  for (int i = 0; i < 3; ++i) ac_->RaiseEmergency(0xFF00, 1);
  can_->CheckEmergencies(0);
  EXPECT_EQ(Warnings().size(), 1u);
  // Two repeats are held after the first check, and the check with argument 2 writes them out.
  can_->CheckEmergencies(2);
  EXPECT_EQ(Warnings().back(), "Emcy 22,1 {1,0} Power on. Message repeated 2 times.");
  // After StopEmergencyChecks, a new record stays queued.
  can_->StopEmergencyChecks();
  ac_->RaiseEmergency(0xFF00, 1);
  can_->CheckEmergencies(0);
  EXPECT_EQ(ac_->PendingEmergencies(), 1u);
}

TEST_F(EmergencyCheckTest, NoCheckUnlessOperational) {
  ac_->RaiseEmergency(0xFF00, 1);
  for (const int state : {1, 2}) {
    // Only state 0 lets the check read the queue; states 1 and 2 leave it untouched.
    operationalState_ = state;
    can_->CheckEmergencies(0);
    EXPECT_EQ(ac_->PendingEmergencies(), 1u);
  }
}

TEST_F(EmergencyCheckTest, AcModuleIsNoLongerPolledAfterFiveFailedCounts) {
  ac_->MuteObject(0x2003, 0);
  for (int i = 0; i < 5; ++i) can_->CheckEmergencies(0);
  // Five checks against the muted object use up the AC module's poll budget.
  EXPECT_EQ(link_->emergencyLog.sorbexPollBudget, 0);
  const std::int64_t before = platform_.clock().NowMs();
  can_->CheckEmergencies(0);
  // No transfer waited for the silent object.
  EXPECT_LT(platform_.clock().NowMs() - before, 100);
  // The motor is still polled.
  motor_->RaiseEmergency(0xFF00, 1);
  can_->CheckEmergencies(0);
  EXPECT_EQ(Warnings().back(), "Emcy 10,1 {1,0} Power on");
}

TEST_F(EmergencyCheckTest, AModuleThatNeverEmptiesItsQueueDoesNotHangTheCheck) {
  motor_->Locked([](sim::modules::ObjectDictionary& d) {
    // The motor's count object always reports one pending record, and its record object always
    // returns the same line-1 record.
    d.SetReadHook(0x2003, 0, [](std::vector<std::uint8_t>& v) {
      v.assign(1, 1);
      return 0u;
    });
    d.SetHandler(0x2008, {[](std::uint8_t, std::vector<std::uint8_t>& out) {
                            out = {0x00, 0xFF, 1, 0, 0, 0, 0, 0};
                            return 0u;
                          },
                          {}});
  });
  can_->CheckEmergencies(0);
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Emcy 10,1 {1,0} Power on"}));
  // The check ends after kMaxEmergencyPasses passes. It logs one line and counts each later pass
  // as a repeat.
  EXPECT_EQ(link_->emergencyLog.repeatCount, TCAN::kMaxEmergencyPasses - 1);
}

struct FaultCase {
  const char* name;
  int node;
  int description;
  bool measuring;
  int mode;
  // Expected prompt and status text. An empty string means neither is expected.
  const char* shown;  // empty: no status line and no box
  bool motorFault;
};

class FatalFaultTest : public EmergencyCheckTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FatalFaultTest, HaltsTheOptionOnce) {
  const FaultCase& c = GetParam();
  // The test modules name their fatal faults as the drivers do (tests/motor and tests/ac hold theirs).
  Motor().fatalFaults = {{5, "Motor following error "}, {1, "Motor encoder "}};
  Ac().fatalFaults = {{2, "SORBEX module DSP card missing "}, {3, "SORBEX module DSP card programming "}};
  measuring_ = c.measuring;
  TypedModuleEmulator& module = c.node == kAcNode ? *ac_ : *motor_;
  module.RaiseEmergency(0xFF00, static_cast<std::uint8_t>(c.description));
  const std::int64_t before = platform_.clock().NowMs();
  // A halt is expected to set state 2 and module fault 3, wait at least 500 ms, and stop a running
  // sequence. It marks the sample as not located and shuts the motor down once. Stop reason 3 is
  // sent only while measuring, and motion is aborted only when idle.
  can_->CheckEmergencies(c.mode);

  EXPECT_EQ(operationalState_.load(), 2);
  EXPECT_EQ((c.motorFault ? Motor() : Ac()).fault.load(), 3);
  EXPECT_GE(platform_.clock().NowMs() - before, 500);
  EXPECT_EQ(commands_, (std::vector<std::string>{"SEQSTAT?", "SEQCTRL 0"}));
  EXPECT_EQ(notLocated_, 1);
  EXPECT_EQ(shutDowns_, 1);
  EXPECT_EQ(stopReasons_, c.measuring ? std::vector<int>{3} : std::vector<int>{});
  EXPECT_EQ(MotionAbort().load(), !c.measuring);
  const auto prompts = platform_.prompts().Records();
  if (std::string(c.shown).empty()) {
    EXPECT_TRUE(prompts.empty());
  } else {
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, platform::PromptKind::Error);
    EXPECT_EQ(prompts[0].text, c.shown);
    EXPECT_EQ(logs_.statusLine.Label().text, c.shown);
    EXPECT_EQ(logs_.statusLine.Label().colour, services::StatusColour::Error);
  }

  // A second fault is logged but not handled again.
  operationalState_ = 0;
  motor_->RaiseEmergency(0xFF00, 5);
  can_->CheckEmergencies(0);
  EXPECT_EQ(Warnings().back(), "Emcy 10,5 {8,1} Following error 0");
  EXPECT_EQ(operationalState_.load(), 0);
  EXPECT_EQ(platform_.prompts().Records().size(), prompts.size());
  EXPECT_EQ(shutDowns_, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FatalFaultTest,
    ::testing::Values(
        FaultCase{"MotorFollowingErrorDuringARun", kMotorNode, 5, true, 0,
                  "Motor following error fault detected! Measuring stopped!. Option must be restarted.", true},
        FaultCase{"MotorEncoderIdle", kMotorNode, 1, false, 0, "Motor encoder fault detected! Option must be restarted.",
                  true},
        FaultCase{"DspMissingIdle", kAcNode, 2, false, 0,
                  "SORBEX module DSP card missing fault detected! Option must be restarted.", false},
        FaultCase{"DspProgrammingAtDeactivation", kAcNode, 3, false, 2, "", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EmergencyCheckTest, NoFaultTextNoHalt) {
  Motor().fatalFaults = {{5, "Motor following error "}};
  ac_->RaiseEmergency(0xFF00, 5);  // the motor's line number, but from the AC module
  can_->CheckEmergencies(0);
  EXPECT_EQ(operationalState_.load(), 0);
  EXPECT_TRUE(platform_.prompts().Records().empty());
}

TEST_F(EmergencyCheckTest, SequenceLeftAloneWhenNoneRuns) {
  sequenceRunning_ = false;
  Motor().fatalFaults = {{5, "Motor following error "}};
  motor_->RaiseEmergency(0xFF00, 5);
  can_->CheckEmergencies(0);
  // A reply of "0" to SEQSTAT? means no "SEQCTRL 0" is sent.
  EXPECT_EQ(commands_, (std::vector<std::string>{"SEQSTAT?"}));
}

}  // namespace
}  // namespace sorbex::bus::test
