// Faults that strike in the middle of an AC or a DC run on the virtual instrument: the lock-in
// railing, the motor's following error, a lost heartbeat, a module that stops answering or leaves
// the bus (with and without the automatic reset), a stop request, deactivation. Each run ends within
// its bound with the fault's text, releases a waiting sequence once, writes no failed point as
// valid, and leaves the drive off and the motor still.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "tests/runs/DcRunFixture.h"

namespace sorbex::runs_test {
namespace {

// The module's own line for its "{15,4}" emergency, as the poll's emergency check logs it.
const char* const kHeartbeatLost = "CAN I/O Warning, Emcy 22,5 {15,4} Measurement stopped: reverse heartbeat lost";
const char* const kAcCommsFailed = "Measure failed, communications error with the CAN module";
const char* const kModulesLost = "Modules Unable to Communicate, measuring terminated.";

struct FaultCase {
  const char* what;
  // A scheduled fault ("ac" or "motor", its name); empty when strike does the work.
  const char* module;
  const char* fault;
  // Something the operator or the owner does instead of (or besides) the fault.
  std::function<void(session::InstrumentSession&)> strike;
  // The automatic reset: the recovery brings the modules back.
  bool autoReset;
  // A status text the fault must reach; empty: none in particular.
  const char* text;
  // The run went on to its end: its completion was reported.
  bool completes;
  // The option can still reach the module the fault struck, to switch its drive or motion off (a
  // module silent for an hour cannot be told anything).
  bool reachable = true;
};

class RunFaultTest : public DcRunFixture {
 protected:
  // Brings the instrument with a fixed moment and makes the thread with a short idle time before
  // the motor is parked and a recovery that answers as the case says.
  void BringFor(const FaultCase& c) {
    Bring(Description(kFixedMoment));
    system_.MotorIdleTimeout = 500;
    runs::RunEnvironment env = env_;
    env.systemData = &system_;
    env.recoverModules = [this, c] {
      ++recoveries_;
      if (!c.autoReset) return false;
      // The main window's reset powers the AC module that left the bus up again and waits for it;
      // the run sets it up afresh.
      instrument_->ScheduleReturn(c.module, platform_.clock().NowMs() + 1);
      platform_.clock().SleepFor(kRebootMs, {});
      return true;
    };
    thread_ = std::make_unique<runs::TRunMeasure>(env, session_->Runs());
    nextPollMs_ = platform_.clock().NowMs() + kPollMs;
    StartThread();
    session_->Runs().SequenceWaiting = true;
  }

  // Once per step of the clock while the run works: the emergency check of the main window's poll,
  // and the fault once the first row is written.
  void Tick(const FaultCase& c, bool& struck) {
    const std::int64_t now = platform_.clock().NowMs();
    if (!struck && !results_.empty()) {
      struck = true;
      // The main window's heartbeat, the last one the module will take.
      if (c.fault != nullptr && std::string(c.fault) == "LOST HEARTBEAT") {
        ASSERT_EQ(session_->AcModule()->SendReverseHeartbeat(kHeartbeatS), 0);
      }
      if (c.module != nullptr) {
        ASSERT_TRUE(instrument_->ScheduleFault(c.module, c.fault, now + 50));
      }
      if (c.strike) c.strike(*session_);
    }
    if (now >= nextPollMs_ && !platform_.activation().Deactivated()) {
      nextPollMs_ = now + kPollMs;
      session_->Can().CheckEmergencies(0);
    }
  }

  // The run's checks, whatever the fault.
  void ExpectEndedCleanly(const FaultCase& c, bool struck) {
    EXPECT_TRUE(struck);
    // The poll's next tick logs what the modules reported meanwhile.
    session_->Can().CheckEmergencies(0);
    if (c.text != nullptr && *c.text != '\0') {
      EXPECT_TRUE(HasStatus(c.text)) << Statuses();
    }
    EXPECT_EQ(HasStatus("Measuring completed"), c.completes) << Statuses();
    for (const runs::RunResult& r : results_) {
      const auto& m = r.measurement;
      if (m.fMeasureData.fValid) {
        EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 0) << r.status;
      } else {
        EXPECT_NE(m.fMeasureResults.fMeasureStatus, 0) << r.status;
      }
    }
    if (c.reachable) {
      EXPECT_FALSE(instrument_->AcModule()->DriveOn());
    }
  }

  // After the idle time the thread parks the motor: nothing oscillates any more.
  void ExpectMotorStill() {
    DriveWorkers([&] { return thread_->ParkPending() || thread_->Busy() ? 1 : 0; }, 60'000);
    // The park holds the hardware for its settling and its extra wait (longer with a motor that
    // does not answer), then lets it go.
    EXPECT_TRUE(DriveWorkers([&] { return session_->Hardware().Held() ? 1 : 0; }, 60'000));
    EXPECT_LT(std::fabs(instrument_->Motor()->Motion().amplitudeMm), 0.05);
  }

  std::string Statuses() const {
    std::string all;
    for (const std::string& s : StatusTexts()) all += "\n  " + s;
    return all;
  }

  static constexpr int kHeartbeatS = 5;
  static constexpr std::int64_t kRebootMs = 3000;
  static constexpr std::int64_t kPollMs = 1000;
  services::TSystemData system_;
  std::int64_t nextPollMs_ = 0;
};

class DcRunFaultCases : public RunFaultTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DcRunFaultCases, EndsCleanly) {
  const FaultCase& c = GetParam();
  BringFor(c);
  bool struck = false;
  // Long enough for a fault that takes a few seconds to show (the heartbeat's time-out).
  EXPECT_TRUE(RunDc(Command(12, 0.5), 300'000, [&] { Tick(c, struck); }));
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
  // A module that stopped answering asks for the recovery, whether or not it is allowed.
  const std::string fault = c.fault != nullptr ? c.fault : "";
  EXPECT_EQ(recoveries_.load() > 0, fault == "DROP" || fault == "SDO TIMEOUT");
  ExpectEndedCleanly(c, struck);
  if (c.reachable) ExpectMotorStill();
}

const FaultCase kDcCases[] = {
    // A railed lock-in delivers no result: each point ends at its deadline.
    {"railing", "ac", "RAILING", {}, false, "Timeout on waiting for measure completion, measure cancelled", true},
    {"following error", "motor", "FOLLOWING ERROR", {}, false,
     "Motor following error fault detected! Measuring stopped!. Option must be restarted.", false},
    {"lost heartbeat", "ac", "LOST HEARTBEAT", {}, false, kHeartbeatLost, false},
    {"AC module silent", "ac", "SDO TIMEOUT", {}, false, kModulesLost, false},
    {"motor silent", "motor", "SDO TIMEOUT", {}, false, kModulesLost, false, false},
    {"AC module dropped", "ac", "DROP", {}, false, kModulesLost, false},
    {"motor dropped", "motor", "DROP", {}, false, kModulesLost, false},
    {"AC module dropped, reset", "ac", "DROP", {}, true, "", true},
    {"stop request", nullptr, nullptr, [](session::InstrumentSession& s) { s.Runs().DCStopRequest = true; }, false, "",
     false},
};

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string name;
  for (const char ch : std::string(info.param.what)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, DcRunFaultCases, ::testing::ValuesIn(kDcCases), CaseName);

class AcRunFaultCases : public RunFaultTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Asks the thread for an AC run and drives the clock until it has wound down.
  bool RunAc(const runs::AcMeasureCommand& command, std::int64_t maxMs, const std::function<void()>& during) {
    const int target = finished_.load() + 1;
    session_->Runs().RequestAc(command);
    return DriveWorkers([&] { return finished_.load() >= target && !thread_->Busy() ? 0 : 1; }, maxMs, during);
  }
  static runs::AcMeasureCommand AcCommand() {
    runs::AcMeasureCommand c;
    c.ScanAmplitudes = {5};
    c.ScanFrequencies = {1000};
    c.ac_measureMethod = 3;
    c.ac_duration = 0.1;
    c.ac_fixedGain = -2;
    c.interactive = 1;
    c.MeasureType = 1;
    c.Repetitions = 8;
    return c;
  }
};

TEST_P(AcRunFaultCases, EndsCleanly) {
  const FaultCase& c = GetParam();
  BringFor(c);
  bool struck = false;
  EXPECT_TRUE(RunAc(AcCommand(), 300'000, [&] { Tick(c, struck); }));
  // One drive and frequency: the run's one release.
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_EQ(session_->Runs().AcMeasuring.load(), 0);
  const std::string fault = c.fault != nullptr ? c.fault : "";
  EXPECT_EQ(recoveries_.load() > 0, fault == "DROP" || fault == "SDO TIMEOUT");
  if (c.autoReset) {
    // After the reset the run measured on: its last row is a good one.
    ASSERT_FALSE(results_.empty());
    EXPECT_TRUE(results_.back().measurement.fMeasureData.fValid) << results_.back().status;
  }
  ExpectEndedCleanly(c, struck);
  if (c.reachable) ExpectMotorStill();
}

// A failed result is written invalid and the run goes on; a module that no longer answers ends the
// run unless the automatic reset brings it back.
const FaultCase kAcCases[] = {
    // The run restarts the lock-in after each failed result, and a start under railing never
    // delivers a first result: still an overload, not a lock-in that failed.
    {"railing", "ac", "RAILING", {}, false, "Measure failed, signal exceeded maximum voltage", true},
    {"following error", "motor", "FOLLOWING ERROR", {}, false,
     "Motor following error fault detected! Measuring stopped!. Option must be restarted.", true},
    {"lost heartbeat", "ac", "LOST HEARTBEAT", {}, false, kHeartbeatLost, true},
    {"AC module silent", "ac", "SDO TIMEOUT", {}, false, kModulesLost, false, false},
    {"motor silent", "motor", "SDO TIMEOUT", {}, false, kModulesLost, false, false},
    {"AC module dropped", "ac", "DROP", {}, false, kModulesLost, false},
    {"motor dropped", "motor", "DROP", {}, false, kModulesLost, false},
    {"AC module dropped, reset", "ac", "DROP", {}, true, kAcCommsFailed, true},
    {"stop request", nullptr, nullptr, [](session::InstrumentSession& s) { s.Runs().ACStopRequest = true; }, false, "",
     true},
};

INSTANTIATE_TEST_SUITE_P(Faults, AcRunFaultCases, ::testing::ValuesIn(kAcCases), CaseName);

}  // namespace
}  // namespace sorbex::runs_test
