// The centring scans on the virtual instrument: the centre found, a stop that leaves the hardware
// quiet without a centre, and a railed lock-in that brings the gain down.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bus/BusHooks.h"
#include "services/TraceList.h"
#include "locate/ScanFile.h"
#include "sim/modules/AcModuleEmulator.h"
#include "tests/locate/ScanFixture.h"

namespace sorbex::locate_test {
namespace {

// Reads the file into lines and drops a trailing carriage return from each, so rows written with
// CRLF endings compare equal to plain strings. A file that cannot be opened gives an empty vector,
// because the first getline already fails.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Splits one comma-separated row into numbers, with an empty cell read as 0, so "1,,3" gives {1,
// 0, 3}. A cell that is not a number makes std::stod throw, which fails the test.
std::vector<double> Cells(const std::string& row) {
  std::vector<double> cells;
  std::stringstream in(row);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell.empty() ? 0 : std::stod(cell));
  return cells;
}

class CenterScanTest : public ScanFixture {};

TEST_F(CenterScanTest, FindsTheCentrePolledAndCaptured) {
  struct Case {
    int kind;
    int captured;
  };
  // Both scan kinds, each once captured (PdoScanSample 1) and once polled (0).
  const Case cases[] = {{locate::kScanDc, 1}, {locate::kScanDc, 0}, {locate::kScanAc, 1}, {locate::kScanAc, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " captured " << c.captured);
    BringWithOffset(22.7);
    ShortenTravel();
    systemData_.PdoScanSample = c.captured;
    // The steps' trace, with the capture dump of a captured pass.
    logs_.trace.SetSwitches(c.captured != 0 ? std::uint32_t{services::kTraceAcSteps} : 0u);
    locate::ScanRequest request;
    request.kind = c.kind;
    request.acAmplitudeOe = 10;
    request.acFrequencyHz = 100;
    locate::ScanOutcome outcome;
    ASSERT_TRUE(Scan(request, outcome));
    EXPECT_EQ(outcome.state, 0);
    const char* dump = c.kind == locate::kScanDc ? "PDOscanDC.dat" : "PDOscanAC.dat";
    // Only a captured pass leaves the capture dump, so its presence must match the case.
    EXPECT_EQ(std::filesystem::exists(dir_ / dump), c.captured != 0);
    if (c.captured != 0) {
      const auto dumpLines = FileLines(dir_ / dump);
      ASSERT_GT(dumpLines.size(), 100u);
      // The dump's second line holds the column header.
      EXPECT_EQ(dumpLines[1], "time,z,V,phase,V2,phase2");
      int choices = 0, shifts = 0;
      // Each pass leaves one "Using R/I StateR" choice and one "Scanning dt = " line in the trace,
      // so both counts must equal the number of passes.
      for (const std::string& t : TraceTexts()) {
        if (t.starts_with("Using R StateR") || t.starts_with("Using I StateR")) ++choices;
        if (t.starts_with("Scanning dt = ")) ++shifts;
      }
      EXPECT_EQ(choices, outcome.passes);
      EXPECT_EQ(shifts, outcome.passes);
    }
    EXPECT_NEAR(outcome.centre, trueCentreMm_, 0.05);
    EXPECT_GT(outcome.quality, systemData_.ChiSquareGood);
    // The offset is MinPosition less the centre's distance from the coil centre. For example,
    // MinPosition 0, centre 42.6 and CoilCenter 19.91 give 0 - 22.69 = -22.69.
    EXPECT_NEAR(outcome.offset, motor_->Calibration.MinPosition - (outcome.centre - module_->Coil().CoilCenter), 1e-9);
    ExpectHardwareIdle();

    const auto lines = FileLines(dir_ / locate::ScanFile::FileName(c.kind == locate::kScanDc));
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[1], c.kind == locate::kScanDc ? "TITLE,Scan DC data" : "TITLE,Scan AC data");
    EXPECT_EQ(lines[8], locate::ScanFile::kColumns);
    // Times in seconds: a pass of the shortened travel lasts some seconds, never thousands.
    const auto last = Cells(lines.back());
    // The last row carries all 14 columns, and column 1 is its time.
    ASSERT_EQ(last.size(), 14u);
    EXPECT_GT(last[1], 5);
    EXPECT_LT(last[1], 60);
    // Drops the instrument and removes the dump, so a polled case that follows a captured one does
    // not find the earlier dump at the existence check.
    session_.reset();
    instrument_.reset();
    std::filesystem::remove(dir_ / dump);
    ClearLogs();
  }
}

// A scan with caller 1 reports the travel apart from the centre, and it hands each pass's plot to
// the request's callback.
TEST_F(CenterScanTest, TheWizardGetsTheCentreAndTheTravelApart) {
  BringWithOffset(22.7);
  ShortenTravel();
  systemData_.PdoScanSample = 1;
  locate::ScanRequest request;
  request.kind = locate::kScanAc;
  request.caller = 1;
  request.acAmplitudeOe = 10;
  request.acFrequencyHz = 100;
  std::vector<locate::ScanPlot> plots;
  // The callback is called once per pass, so the collected plots must number outcome.passes.
  request.plot = [&](const locate::ScanPlot& plot) { plots.push_back(plot); };
  locate::ScanOutcome outcome;
  ASSERT_TRUE(Scan(request, outcome));
  EXPECT_EQ(outcome.state, 0);
  EXPECT_NEAR(outcome.centre, trueCentreMm_, 0.05);
  EXPECT_DOUBLE_EQ(outcome.travel, 30);
  ASSERT_EQ(plots.size(), static_cast<std::size_t>(outcome.passes));
  const locate::ScanPlot& last = plots.back();
  ASSERT_FALSE(last.points.empty());
  EXPECT_TRUE(last.offsetDefined);
  EXPECT_DOUBLE_EQ(last.offset, outcome.offset);
  EXPECT_GT(last.maxMoment, 0);
  const locate::ScanPlotPoint& p = last.points.front();
  // Each plot point's offset uses the same formula as the outcome's offset, applied to the point's
  // absolute position.
  EXPECT_DOUBLE_EQ(p.offsetPosition,
                   motor_->Calibration.MinPosition - (p.absolutePosition - module_->Coil().CoilCenter));
}

TEST_F(CenterScanTest, ScanningDownFindsTheSameCentre) {
  BringWithOffset(22.7);
  ShortenTravel();
  // ScanDown makes the pass run from the top of the travel towards the floor.
  motor_->Calibration.ScanDown = true;
  systemData_.PdoScanSample = 0;
  locate::ScanRequest request;
  request.kind = locate::kScanDc;
  locate::ScanOutcome outcome;
  ASSERT_TRUE(Scan(request, outcome));
  EXPECT_EQ(outcome.state, 0);
  EXPECT_NEAR(outcome.centre, trueCentreMm_, 0.05);
  // The rows run from the top of the travel down.
  const auto lines = FileLines(dir_ / "ScanDataDC.dat");
  ASSERT_GT(lines.size(), 20u);
  EXPECT_GT(Cells(lines[9]).at(2), Cells(lines.back()).at(2) + 20);
  ExpectHardwareIdle();
}

TEST_F(CenterScanTest, ACentreBeyondTheScanIsOutOfRangeAndGivesNoCentre) {
  // The travel ends 10 mm (AC) or 12 mm (DC, which keeps twice its vibration from the end) above
  // the floor: the sample's centre lies more than 5 mm above it.
  for (const int kind : {locate::kScanDc, locate::kScanAc}) {
    SCOPED_TRACE(kind);
    BringWithOffset(22.7);
    ShortenTravel(kind == locate::kScanDc ? 14 : 10);
    systemData_.PdoScanSample = 1;
    // The preset centre 12.5 must survive, which shows no centre was written.
    session_->SetSampleCenter(12.5);
    locate::ScanRequest request;
    request.kind = kind;
    request.acAmplitudeOe = 10;
    request.acFrequencyHz = 100;
    locate::ScanOutcome outcome;
    ASSERT_TRUE(Scan(request, outcome));
    // State 3 is what the scan gives for a centre it cannot reach.
    EXPECT_EQ(outcome.state, 3);
    EXPECT_EQ(outcome.centre, config::NotSetValue);
    EXPECT_EQ(session_->SampleCenter(), 12.5);
    ExpectHardwareIdle();
    session_.reset();
    instrument_.reset();
  }
}

TEST_F(CenterScanTest, AStopMidScanLeavesTheHardwareQuietAndNoCentre) {
  BringWithOffset(22.7);
  ShortenTravel();
  systemData_.PdoScanSample = 0;
  session_->SetSampleCenter(12.5);
  locate::ScanRequest request;
  request.kind = locate::kScanDc;
  locate::ScanOutcome outcome;
  bool stopped = false;
  // The callback runs while the instrument is driven, with the scan's stop_source. The stopped
  // flag makes it request the stop only once.
  ASSERT_TRUE(Scan(request, outcome, 300'000, [&](std::stop_source& stop) {
    // Half-way through the pass.
    if (!stopped && locate::Scanning().threadRunning.load() && instrument_->Motor()->Motion().centreMm > 10) {
      stop.request_stop();
      stopped = true;
    }
  }));
  ASSERT_TRUE(stopped);
  // A cancelled scan leaves both the centre and the offset at NotSetValue.
  EXPECT_EQ(outcome.state, locate::kScanCancelled);
  EXPECT_EQ(outcome.centre, config::NotSetValue);
  EXPECT_EQ(outcome.offset, config::NotSetValue);
  EXPECT_EQ(session_->SampleCenter(), 12.5);
  ExpectHardwareIdle();
  // The pass so far is still in the file.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ScanDataDC.dat"));
  // The stop was this scan's: the next operation's moves are not ended by it.
  EXPECT_FALSE(bus::MotionAbort().load());
}

// Unlike the mid-scan stop, this one does not wait for threadRunning. It fires as soon as the
// vibration amplitude passes 0.5 mm, before any pass starts.
TEST_F(CenterScanTest, AStopDuringPreparationStillRunsTheClosingSteps) {
  BringWithOffset(22.7);
  ShortenTravel();
  locate::ScanRequest request;
  request.kind = locate::kScanDc;
  locate::ScanOutcome outcome;
  bool stopped = false;
  ASSERT_TRUE(Scan(request, outcome, 300'000, [&](std::stop_source& stop) {
    // Once the vibration is up, before the first pass.
    if (!stopped && instrument_->Motor()->Motion().amplitudeMm > 0.5) {
      stop.request_stop();
      stopped = true;
    }
  }));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(outcome.state, locate::kScanCancelled);
  EXPECT_EQ(outcome.centre, config::NotSetValue);
  ExpectHardwareIdle();
  // The stop stays local to this scan, so the bus-wide motion abort flag remains clear.
  EXPECT_FALSE(bus::MotionAbort().load());
}

TEST_F(CenterScanTest, AFailedPassEndsWithoutACentreAndTheHardwareQuiet) {
  struct Case {
    const char* what;
    const char* status;
  };
  // Each fault makes the scan end in state 2 with its own status text.
  const Case cases[] = {
      // The motor refuses to send its positions: the captured pass cannot place its points.
      {"motor process data refused", "Centering scan failed: the modules did not answer during the pass"},
      // The lock-in overloads from its start and never measures.
      {"lock-in railed from the start", "Timeout waiting for measuring to start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BringWithOffset(22.7);
    ShortenTravel();
    systemData_.PdoScanSample = 1;
    // The case's description picks the fault: a motor abort injection, or a lock-in forced into
    // railing.
    if (std::string(c.what).starts_with("motor")) {
      instrument_->Motor()->InjectAbort(0x1800, 2, 0x06090030);
    } else {
      instrument_->AcModule()->SetForcedRailing(true);
    }
    locate::ScanRequest request;
    request.kind = locate::kScanDc;
    locate::ScanOutcome outcome;
    ASSERT_TRUE(Scan(request, outcome));
    EXPECT_EQ(outcome.state, 2);
    EXPECT_EQ(outcome.centre, config::NotSetValue);
    EXPECT_TRUE(HasStatus(c.status));
    // Forced railing is switched off before the idle check, so the check sees the hardware as the
    // scan left it.
    instrument_->AcModule()->SetForcedRailing(false);
    ExpectHardwareIdle();
    // Drops the session and the instrument and clears the logs, so the next case starts from a
    // fresh instrument and its status check sees only its own lines.
    session_.reset();
    instrument_.reset();
    ClearLogs();
  }
}

TEST_F(CenterScanTest, RailingAtTheLowestGainCannotBeBroughtIntoRange) {
  BringWithOffset(22.7);
  ShortenTravel();
  systemData_.PdoScanSample = 0;
  locate::ScanRequest request;
  request.kind = locate::kScanDc;
  locate::ScanOutcome outcome;
  bool railing = false;
  ASSERT_TRUE(Scan(request, outcome, 300'000, [&](std::stop_source&) {
    // Railing is forced once, part way into the first pass, while the gain is still at its lowest.
    if (!railing && locate::Scanning().threadRunning.load() && instrument_->Motor()->Motion().centreMm > 8) {
      instrument_->AcModule()->SetForcedRailing(true);
      railing = true;
    }
  }));
  ASSERT_TRUE(railing);
  EXPECT_TRUE(HasStatus("Signal exceeded maximum readable value at lowest gain"));
  EXPECT_EQ(outcome.state, 3);
  // Gain 1 is the lowest gain, so there is no range left to step down to, and the scan ends in
  // state 3 without a centre.
  EXPECT_EQ(outcome.gain, 1);
  EXPECT_EQ(outcome.centre, config::NotSetValue);
  instrument_->AcModule()->SetForcedRailing(false);
  ExpectHardwareIdle();
}

TEST_F(CenterScanTest, APassRailedAtAHigherGainGivesWayToThePassBefore) {
  // A noisy signal fits below the good threshold at gain 1, so the scan raises the gain; the lock-in
  // rails at 10, and the centre comes from the pass at gain 1, not from the clipped one.
  auto description = Description(kScanSample);
  description.signal.sampleOffsetMm = 22.7;
  // A noise level of 7e-6 lowers the first pass's fit quality enough that the scan raises the
  // gain.
  description.signal.noiseV = 7e-6;
  Bring(description);
  // The description changed, so the true centre is read again from it.
  trueCentreMm_ = CentreMm();
  ShortenTravel();
  systemData_.PdoScanSample = 0;
  locate::ScanRequest request;
  request.kind = locate::kScanDc;
  locate::ScanOutcome outcome;
  bool raised = false, railing = false;
  int calls = 0;
  ASSERT_TRUE(Scan(request, outcome, 600'000, [&](std::stop_source&) {
    // The status lines are searched only on every 50th call. Once the range change to 10 mV is
    // seen, raised stays true.
    if (!raised && ++calls % 50 == 0) raised = HasStatus("Changing range to 10mV");
    // Once the pass at gain 10 is under way.
    if (raised && !railing && locate::Scanning().threadRunning.load() &&
        instrument_->Motor()->Motion().centreMm > 8) {
      instrument_->AcModule()->SetForcedRailing(true);
      railing = true;
    }
  }));
  // The scan keeps the centre from the gain-1 pass and still reports gain 10 and two passes. Its
  // quality stays below ChiSquareGood, and the centre is only held to within 0.5 mm.
  ASSERT_TRUE(railing) << "the first pass fitted too well to raise the gain";
  EXPECT_TRUE(HasStatus("Signal exceeded maximum readable value, using previous scan"));
  EXPECT_EQ(outcome.passes, 2);
  EXPECT_EQ(outcome.gain, 10);
  EXPECT_LT(outcome.state, 2);
  EXPECT_NEAR(outcome.centre, trueCentreMm_, 0.5) << outcome.quality;
  EXPECT_LT(outcome.quality, systemData_.ChiSquareGood);
  instrument_->AcModule()->SetForcedRailing(false);
  ExpectHardwareIdle();
}

}  // namespace
}  // namespace sorbex::locate_test
