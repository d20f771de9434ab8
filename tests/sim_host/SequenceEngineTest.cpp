// The host stand-in's sequence engine against a fake option that holds and releases as told.
#include "sim/host/SequenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/TestPlatform.h"

namespace sorbex::sim {
namespace {

// Takes lines of its one measurement "SRX2OK"; refuses those containing BAD; never releases the
// hold of a line containing KEEP and releases it twice on one containing TWICE; calls back on a
// line containing ABORT.
class FakeOption : public host::IOption {
 public:
  // The handle the host returns is what the engine later passes to RunSequenceMeasurement. The
  // fake accepts the run only for that handle.
  explicit FakeOption(HostStandIn& host) : host_(host) {
    std::int32_t option = 7;
    handle = host_.RegisterMeasurement(option, "SRX2OK", "OkCmd", 1);
  }
  // The fake sets the hold and posts the releases to the UI dispatcher, so they run after this
  // call returns, while the engine waits on the hold.
  host::HResult RunSequenceMeasurement(std::int32_t h, const std::string& line, std::int32_t& value) override {
    runs.push_back(line);
    macroStateWhileRunning = host_.GetMacroState();
    std::int32_t hold = 1;
    host_.SetHoldoffState(hold);
    // The fixture sets onAbortLine to the running engine's Abort, so the abort arrives while the
    // line is still running.
    if (line.find("ABORT") != std::string::npos && onAbortLine) onAbortLine();
    // KEEP gives 0 releases, TWICE gives 2, and any other line gives 1.
    const int releases = line.find("KEEP") != std::string::npos ? 0 : line.find("TWICE") != std::string::npos ? 2 : 1;
    for (int i = 0; i < releases; ++i) {
      platform::UiDispatcher().PostTask([this] {
        std::int32_t release = 0;
        host_.SetHoldoffState(release);
      });
    }
    value = h == handle ? 0 : 1;
    return host::kOk;
  }
  host::HResult ParseCommandString(std::int32_t, std::int32_t, const std::string& line, std::int32_t& value) override {
    value = line.find("BAD") == std::string::npos ? 0 : 1;
    return host::kOk;
  }
  host::HResult AbortMeasurement(std::int32_t h, std::int32_t, std::int32_t& value) override {
    aborted.push_back(h);
    value = 0;
    return host::kOk;
  }
  host::HResult GetClassItem(std::int32_t, std::int32_t, std::int32_t, std::int32_t& value) override {
    // Each command gets the next number of a running count, starting at 1.
    value = ++commands;
    return host::kOk;
  }
  host::HResult DestroySeqCmd(std::int32_t, std::int32_t, std::int32_t& value) override {
    // Counted so the tests can check that every option line's command is destroyed.
    ++destroyed;
    value = 0;
    return host::kOk;
  }
  host::HResult SubmitDatafile(const std::string&, std::int32_t, std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult CommandMessage(std::int32_t, std::int32_t, std::int32_t, std::int32_t& v) override {
    return v = 0, host::kOk;
  }
  host::HResult Install(std::int32_t, std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult Uninstall(std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult Configure(std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult QueryAbort(std::int32_t, std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult GetEditorString(std::int32_t, std::int32_t, std::string& v) override { return v.clear(), host::kOk; }
  host::HResult GetFileString(std::int32_t, std::int32_t, std::string& v) override { return v.clear(), host::kOk; }
  host::HResult GetToolbarString(std::int32_t, std::int32_t, std::string& v) override { return v.clear(), host::kOk; }
  host::HResult EditSeqCommand(std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult InitParams(std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, host::kOk; }
  host::HResult GetTemperature(double* t, std::int32_t* s, std::int32_t& v) override {
    *t = 300;
    *s = 1;
    return v = 0, host::kOk;
  }
  host::HResult SetTemperature(double, double, std::int32_t, std::int32_t& v) override { return v = 0, host::kOk; }

  HostStandIn& host_;
  std::int32_t handle = 0;
  std::int32_t commands = 0;
  int destroyed = 0;
  // -1 remains only if no option line ever ran.
  std::int32_t macroStateWhileRunning = -1;
  std::vector<std::string> runs;
  std::vector<std::int32_t> aborted;
  std::function<void()> onAbortLine;
};

class SequenceEngineTest : public ::testing::Test {
 protected:
  SequenceEngineTest() { test_.activation().SetState(platform::Activation::kInstalled); }

  // Each call builds a new engine, but events and the option's records add up over every Run in
  // one test.
  SequenceResult Run(const std::string& text, EngineSettings settings = {}) {
    SequenceEngine engine(host, option, settings);
    // This lets a line containing ABORT abort the engine that is running it.
    option.onAbortLine = [&engine] { engine.Abort(); };
    return engine.Run(text, [this](const StepReport& r) {
      // Any event other than Started, Done or Aborted is written as failed.
      const char* word = r.event == StepEvent::Started   ? "start "
                         : r.event == StepEvent::Done    ? "done "
                         : r.event == StepEvent::Aborted ? "aborted "
                                                         : "failed ";
      // For example, "failed 1 the platform refused the temperature", where the reason follows the
      // line number.
      events.push_back(word + std::to_string(r.step->line) + (r.reason.empty() ? "" : " " + r.reason));
    });
  }

  platform::TestPlatform test_;
  HostStandIn host;
  FakeOption option{host};
  std::vector<std::string> events;
};

TEST_F(SequenceEngineTest, AMalformedPlatformLineRefusesTheFileWithItsLineAndReason) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"TEMP", "TEMP needs a temperature in K"},
      {"TEMP 3,5", "TEMP: \"3,5\" is not a number (a temperature in K)"},
      {"TEMP 300 0", "TEMP: the rate must be above 0 K/min"},
      {"TEMP 300 10 1.5", "TEMP: the approach must be a whole number"},
      {"TEMP 300 10 1 4", "TEMP takes at most 3 values"},
      {"FIELD nan", "FIELD: \"nan\" is not a number (a field in Oe)"},
      {"CHAMBER 1.5", "CHAMBER: the code must be a whole number"},
      {"WAIT", "WAIT needs a time in seconds, TEMP or FIELD"},
      {"WAIT -1", "WAIT: the time must not be negative"},
      {"WAIT TEMP 0", "WAIT TEMP: the bound must be above 0 s"},
  };
  for (const Case& c : cases) {
    const SequenceResult result = Run(std::string("; a comment\n\nREM fine\nSRX2OK 1\n") + c.line + "\n");
    ASSERT_EQ(result.failures.size(), 1u) << c.line;
    EXPECT_EQ(result.failures[0].Describe(), std::string("line 5: ") + c.reason);
    EXPECT_FALSE(result.completed);
  }
  EXPECT_TRUE(option.runs.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(SequenceEngineTest, RunsPlatformAndOptionLinesInOrderWaitingForTheHold) {
  // The lowercase, indented temp line is accepted. The REM line also gets start and done events.
  const SequenceResult result = Run("REM start\n  temp 250 20 0\nFIELD 1000\nCHAMBER 1\nSRX2OK 1 2\nWAIT 2\nSRX2OK 3\n");
  EXPECT_TRUE(result.completed);
  EXPECT_TRUE(result.failures.empty());
  const std::vector<std::string> expected = {"start 1", "done 1", "start 2", "done 2", "start 3", "done 3",
                                             "start 4", "done 4", "start 5", "done 5", "start 6", "done 6",
                                             "start 7", "done 7"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(option.runs, (std::vector<std::string>{"SRX2OK 1 2", "SRX2OK 3"}));
  // The macro state is 1 while an option line runs and back to 0 afterwards.
  EXPECT_EQ(option.macroStateWhileRunning, 1);
  EXPECT_EQ(host.GetMacroState(), 0);
  EXPECT_FALSE(host.Held());
  // Two option lines ran, so two commands were destroyed.
  EXPECT_EQ(option.destroyed, 2);
  const auto calls = host.Calls();
  for (const char* call : {"SetTemperature", "SetField", "SetChamber"}) {
    EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 1) << call;
  }
}

TEST_F(SequenceEngineTest, ARefusedOptionLineIsReportedAndTheSequenceGoesOnOrStops) {
  const std::string text = "SRX2OK BAD\nSRX2XX 1\nSRX2OK 2\n";
  SequenceResult result = Run(text);
  EXPECT_TRUE(result.completed);
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].Describe(), "line 1: the option refused the line");
  EXPECT_EQ(result.failures[1].Describe(), "line 2: no measurement named SRX2XX is registered");
  EXPECT_EQ(option.runs, std::vector<std::string>{"SRX2OK 2"});

  EngineSettings stop;
  stop.stopOnRefusal = true;
  result = Run(text, stop);
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(option.runs.size(), 1u);
}

TEST_F(SequenceEngineTest, AHoldNeverReleasedEndsAtItsBoundAsAFailure) {
  EngineSettings settings;
  // A limit of 5000 ms is reported as 5 s.
  settings.holdLimitMs = 5000;
  settings.stopOnRefusal = true;
  const SequenceResult result = Run("SRX2OK KEEP\nSRX2OK 2\n", settings);
  EXPECT_FALSE(result.completed);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].Describe(), "line 1: the option held the sequence for more than 5 s");
  EXPECT_EQ(option.runs.size(), 1u);
}

TEST_F(SequenceEngineTest, AHoldReleasedTwiceFailsItsLine) {
  const SequenceResult result = Run("SRX2OK TWICE\nSRX2OK 2\n");
  ASSERT_EQ(result.failures.size(), 1U);
  EXPECT_EQ(result.failures[0].Describe(), "line 1: the option released the hold 2 times");
  EXPECT_EQ(option.runs.size(), 2U);  // a refused line does not stop the sequence unless asked
}

TEST_F(SequenceEngineTest, AnAbortAsksTheOptionAndStopsAfterTheCurrentLine) {
  const SequenceResult result = Run("SRX2OK ABORT\nSRX2OK 2\n");
  EXPECT_TRUE(result.aborted);
  EXPECT_FALSE(result.completed);
  // The abort goes to the option with the handle of the line that was running.
  EXPECT_EQ(option.aborted, std::vector<std::int32_t>{option.handle});
  EXPECT_EQ(option.runs.size(), 1u);
  EXPECT_EQ(events, (std::vector<std::string>{"start 1", "aborted 1"}));
  EXPECT_FALSE(host.Held());
}

TEST_F(SequenceEngineTest, WaitingForStabilityEndsWhenStableOrAtItsBound) {
  // With status 6 forced, the wait never sees a stable temperature and fails at its 30 s bound.
  // Clearing it with nullopt lets the next run settle.
  host.Platform().ForceTemperatureStatus(6);
  SequenceResult result = Run("WAIT TEMP 30\nREM after\n");
  EXPECT_FALSE(result.completed);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].Describe(), "line 1: the temperature was not stable within 30 s");
  host.Platform().ForceTemperatureStatus(std::nullopt);
  // WAIT TEMP without a bound must still end once the 290 K set point is stable.
  result = Run("TEMP 290 20\nWAIT TEMP\nWAIT FIELD 10\n");
  EXPECT_TRUE(result.completed) << (result.failures.empty() ? "" : result.failures[0].Describe());
  double t = 0;
  std::int32_t status = 0;
  host.GetTemperature(t, status);
  EXPECT_NEAR(t, 290, 1.0);

  // The platform refuses 100000 K, and the refusal fails the line.
  result = Run("TEMP 100000\nREM not reached\n");
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].Describe(), "line 1: the platform refused the temperature");
  // events.back() is used because the earlier Runs' events are still in the list.
  EXPECT_EQ(events.back(), "failed 1 the platform refused the temperature");
}

}  // namespace
}  // namespace sorbex::sim
