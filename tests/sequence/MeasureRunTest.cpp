// Running AC and DC lines: the hold is released exactly once on every path that does not start a
// counted run, and a counted run gets its own copy of the line once the previous run has stopped.
#include <gtest/gtest.h>

#include <functional>

#include "SequenceRunFixture.h"
#include "config/NotSetValue.h"
#include "sequence/MeasureCommandClasses.h"
#include "sequence/RunStop.h"

namespace sorbex::sequence::test {
namespace {

// The three AC lines differ only in their second to fourth tokens, which alone separate the
// counted, continuous and stop cases below.
const std::string kAcCounted = "SRX2AC 0 1 2 0 1 3 0 1 100 1 1 1 \"Amp 5,7.5\" \"Frq 1234567\"";
const std::string kAcContinuous = "SRX2AC 0 0 1 0 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 100\"";
const std::string kAcStop = "SRX2AC 0 1 1 1 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 100\"";
// The DC lines differ in their second and third tokens; `kDcCounted`'s 3 is the `Repetitions` the
// counted DC test reads back from the run.
const std::string kDcCounted = "SRX2AD 0 1 0 2 40 1 3 1 1";
const std::string kDcContinuous = "SRX2AD 0 0 0 2 40 1 1 1 1";
const std::string kDcStop = "SRX2AD 0 1 1 2 40 1 1 1 1";

// Both command objects share one context, so AC and DC lines run against the same run requests,
// status list and release list.
class MeasureRunTest : public SequenceRunFixture {
 protected:
  AcCommandClass ac_{context_};
  DcCommandClass dc_{context_};
};

// `ac` chooses the object that runs the line; an empty `status` means only the release count and
// `SequenceWaiting` are checked.
struct Refused {
  std::string what;
  bool ac;
  std::string line;
  std::function<void(MeasureRunTest&)> setUp;
  std::string status;
};

class MeasureRefusalTest : public MeasureRunTest {
 public:
  static std::vector<Refused> Cases() {
    auto none = [](MeasureRunTest&) {};
    // `NotSetValue` as the centre is what makes the sample count as not centred.
    auto uncentred = [](MeasureRunTest& t) { t.centre_ = config::NotSetValue; };
    return {
        {"AC malformed", true, "SRX2AC 0 1 2", none, "Unable to parse sequence command: SRX2AC 0 1 2"},
        {"AC empty list", true, "SRX2AC 0 1 1 0 1 3 0 1 100 1 1 1 \"Amp\" \"Frq 1\"", none,
         "Unable to parse sequence command: SRX2AC 0 1 1 0 1 3 0 1 100 1 1 1 \"Amp\" \"Frq 1\""},
        {"AC not centred", true, kAcCounted, uncentred, "The Sample must be centered before measuring."},
        {"AC in HiVac", true, kAcCounted, [](MeasureRunTest& t) { t.hiVac_ = true; },
         "Cannot start a measurement when the chamber is in HiVac."},
        {"AC stop line", true, kAcStop, none, "Idle"},
        {"AC continuous", true, kAcContinuous, none, ""},
        {"DC malformed", false, "SRX2AD 0 1 0 2 40", none, "Unable to parse sequence command: SRX2AD 0 1 0 2 40"},
        {"DC no field", false, kDcCounted, [](MeasureRunTest& t) { t.fieldUsable_ = false; },
         "No magnet field reading, cannot start the DC measurement."},
        {"DC not centred", false, kDcCounted, uncentred, "The Sample must be centered before measuring."},
        {"DC stop line", false, kDcStop, none, "Idle"},
        {"DC continuous", false, kDcContinuous, none, "Starting Continuous Measuring"},
        {"DC previous run does not stop", false, kDcCounted,
         [](MeasureRunTest& t) { t.runs_.DCRunState = 1; }, "Timeout waiting for previous measure to stop"},
        {"AC previous AC run does not stop", true, kAcCounted,
         [](MeasureRunTest& t) { t.runs_.AcMeasuring = 1; }, "Timeout waiting for previous measure to stop"},
    };
  }
};

TEST_F(MeasureRefusalTest, EveryPathThatStartsNoCountedRunReleasesTheHoldOnce) {
  for (const Refused& c : Cases()) {
    SCOPED_TRACE(c.what);
    status_.clear();
    releases_.clear();
    // Each case starts centred at 10, out of HiVac, with a usable field and no AC or DC run
    // active. A case's `setUp` then changes just one of these.
    centre_ = 10;
    hiVac_ = false;
    fieldUsable_ = true;
    runs_.DCRunState = 0;
    runs_.AcMeasuring = 0;
    runs_.SequenceWaiting = false;
    c.setUp(*this);
    // Both kinds run through the base class `RunSeqCmd`, so one loop covers AC and DC paths.
    SequenceCommandClass& kind = c.ac ? static_cast<SequenceCommandClass&>(ac_) : dc_;
    EXPECT_EQ(kind.RunSeqCmd(c.line), 0);
    // Exactly one release: a path that released twice, or never, fails here.
    EXPECT_EQ(releases_.size(), 1u);
    // `SequenceWaiting` stays false because none of these paths hands the hold to a run.
    EXPECT_FALSE(runs_.SequenceWaiting.load());
    if (!c.status.empty()) {
      EXPECT_TRUE(HasStatus(c.status)) << ::testing::PrintToString(Texts());
    }
  }
}

TEST_F(MeasureRunTest, ACountedRunGetsACopyAndOwnsTheHold) {
  EXPECT_EQ(ac_.RunSeqCmd(kAcCounted), 0);
  EXPECT_TRUE(releases_.empty());
  EXPECT_TRUE(runs_.SequenceWaiting.load());
  EXPECT_TRUE(runs_.ACStartRequest.load());
  // `AcCommand()` is the run's copy; its lists come from the quoted "Amp 5,7.5" and "Frq 1234567"
  // tokens.
  const runs::AcMeasureCommand given = runs_.AcCommand();
  EXPECT_EQ(given.ScanAmplitudes, (std::vector<double>{5, 7.5}));
  EXPECT_EQ(given.ScanFrequencies, std::vector<double>{1234567});
  EXPECT_EQ(given.Repetitions, 2);
  EXPECT_EQ(given.interactive, 0);

  // A line refused afterwards leaves both the kind's record and the run's copy as they were.
  runs_.ACStartRequest = false;
  runs_.SequenceWaiting = false;
  const AcCommandRecord before = ac_.RunCommand();
  // Uncentring makes the next line be refused.
  centre_ = config::NotSetValue;
  ac_.RunSeqCmd("SRX2AC 0 1 9 0 1 3 0 1 100 1 1 1 \"Amp 1\" \"Frq 2\"");
  // The refused line's values must not reach the kind's record or the run's copy. Exactly one
  // release shows it took the refusal path.
  EXPECT_EQ(ac_.RunCommand(), before);
  EXPECT_EQ(runs_.AcCommand(), given);
  EXPECT_EQ(releases_.size(), 1u);
}

TEST_F(MeasureRunTest, ACountedDcRunOwnsTheHold) {
  EXPECT_EQ(dc_.RunSeqCmd(kDcCounted), 0);
  EXPECT_TRUE(releases_.empty());
  EXPECT_TRUE(runs_.SequenceWaiting.load());
  EXPECT_TRUE(runs_.DCStartRequest.load());
  EXPECT_EQ(runs_.DcCommand().Repetitions, 3);
  EXPECT_TRUE(HasStatus("Running Multiple Measurements"));
}

// The Q/M token's flags 5 and file name become map 1's snapshot and the run's `QmapFlags`. The
// test folder is new and empty, so the named file does not exist there.
TEST_F(MeasureRunTest, ALinesMapFileBecomesTheMapOfTheRun) {
  maps_.SetDataFolder(Folder());
  EXPECT_EQ(dc_.RunSeqCmd(kDcCounted + " \"A/C,0,0,0,0\" \"Q/M,5,Missing Map.qmap\""), 0);
  EXPECT_EQ(maps_.Snapshot(1)->file, "Missing Map.qmap");
  EXPECT_EQ(maps_.Snapshot(1)->flags, 5u);
  EXPECT_EQ(runs_.DcCommand().QmapFlags, 5);
}

// With `AcMeasuring` at 1, `RunSeqCmd` must request a stop and wait on the manual clock. It starts
// the new run only after the timer drops `AcMeasuring` to 0 at 2000 ms.
TEST_F(MeasureRunTest, ANewLineWaitsForTheRunningAcRunBeforeItStarts) {
  runs_.AcMeasuring = 1;
  runs::AcMeasureCommand seenAtStop;
  bool stopSeen = false;
  // The AC run ends 2 s after the request to stop, as a run finishing its point would.
  platform_.clock().AddTimer(2000, 0, [&] {
    stopSeen = runs_.ACStopRequest.load();
    seenAtStop = runs_.AcCommand();
    runs_.AcMeasuring = 0;
  });
  const runs::AcMeasureCommand running = runs_.AcCommand();
  // Waiting on the manual clock is what advances it, so the timer fires inside this call.
  EXPECT_EQ(ac_.RunSeqCmd(kAcCounted), 0);
  EXPECT_TRUE(stopSeen);
  EXPECT_EQ(seenAtStop, running);  // nothing changed under the running run
  EXPECT_GE(platform_.clock().NowMs(), 2000);
  EXPECT_TRUE(runs_.ACStartRequest.load());
  EXPECT_EQ(runs_.AcCommand().ScanAmplitudes, (std::vector<double>{5, 7.5}));
  EXPECT_TRUE(releases_.empty());
}

TEST_F(MeasureRunTest, ALineThatArrivesWhileAnotherStartsIsRefused) {
  runs_.AcMeasuring = 1;
  int refusedReleases = -1;
  // The host calls again while the first line waits for the running run to stop.
  platform_.clock().AddTimer(500, 0, [&] {
    const std::size_t before = releases_.size();
    // Runs inside the first call's wait, at 500 ms, while that line has not yet started its run.
    dc_.RunSeqCmd(kDcCounted);
    // Counts only the nested call's releases; the -1 start value shows if the timer never fired.
    refusedReleases = static_cast<int>(releases_.size() - before);
  });
  platform_.clock().AddTimer(1000, 0, [&] { runs_.AcMeasuring = 0; });
  EXPECT_EQ(ac_.RunSeqCmd(kAcCounted), 0);
  EXPECT_EQ(refusedReleases, 1);
  // The refusal names the refused line in full.
  EXPECT_TRUE(HasStatus("Unable to run the sequence command while another one is starting: " + kDcCounted));
  EXPECT_FALSE(runs_.DCStartRequest.load());
  EXPECT_TRUE(runs_.ACStartRequest.load());
  // Once started, the next line is taken again.
  runs_.ACStartRequest = false;
  EXPECT_EQ(dc_.RunSeqCmd(kDcContinuous), 0);
  EXPECT_TRUE(runs_.DCStartRequest.load());
}

// `DCRunState` 1 never changes, so the wait runs to its limit of 30 s to 31 s of clock time.
// `CancelMeasurement` then returns false and reports the timeout.
TEST_F(MeasureRunTest, TheWaitForAStopIsBounded) {
  runs_.DCRunState = 1;
  EXPECT_FALSE(CancelMeasurement(*context_, RunKind::Both));
  EXPECT_GE(platform_.clock().NowMs(), 30000);
  EXPECT_LT(platform_.clock().NowMs(), 31000);
  EXPECT_TRUE(HasStatus("Timeout waiting for previous measure to stop"));

  // A run re-centring keeps the wait going, but not past the absolute bound.
  const std::int64_t start = platform_.clock().NowMs();
  // The second wait is measured from its own start, so the first wait's 30 s do not count towards
  // the 120 s bound checked next.
  runs_.DCRunState = 3;
  EXPECT_FALSE(CancelMeasurement(*context_, RunKind::Dc));
  EXPECT_GE(platform_.clock().NowMs() - start, 120000);
  EXPECT_LT(platform_.clock().NowMs() - start, 121000);
}

// With deactivation set, the wait for the running AC run ends within 200 ms of clock time. The
// line is then refused: one release and no start request.
TEST_F(MeasureRunTest, DeactivationEndsTheWaitAtOnce) {
  runs_.AcMeasuring = 1;
  deactivated_ = true;
  EXPECT_EQ(ac_.RunSeqCmd(kAcCounted), 0);
  EXPECT_LT(platform_.clock().NowMs(), 200);
  EXPECT_EQ(releases_.size(), 1u);
  EXPECT_FALSE(runs_.ACStartRequest.load());
}

// The abort waits until the timer clears `AcMeasuring` at 1500 ms. The status list must then be
// exactly "Stopping Measurement" followed by "Idle".
TEST_F(MeasureRunTest, AbortOfAnAcCommandWaitsForTheAcRun) {
  runs_.AcMeasuring = 1;
  platform_.clock().AddTimer(1500, 0, [&] { runs_.AcMeasuring = 0; });
  EXPECT_EQ(ac_.AbortMeasure(0), 0);
  EXPECT_GE(platform_.clock().NowMs(), 1500);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Stopping Measurement", "Idle"}));
}

// No timer ever clears `AcMeasuring`, so the abort's wait times out. It still returns 0 but must
// not report "Idle".
TEST_F(MeasureRunTest, AbortThatTimesOutDoesNotClaimIdle) {
  runs_.AcMeasuring = 1;
  EXPECT_EQ(ac_.AbortMeasure(0), 0);
  EXPECT_FALSE(HasStatus("Idle"));
}

}  // namespace
}  // namespace sorbex::sequence::test
