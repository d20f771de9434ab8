// DC runs of the measurement thread on the virtual instrument: moments, budgets, stops, refusals
// and the motor's parking.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "tests/runs/DcRunFixture.h"

namespace sorbex::runs_test {
namespace {

class DcRunTest : public DcRunFixture {
 protected:
  // 1 mm at 40 Hz; the noise of a sub-sample is 0.2 % of the signal at the centre.
  void BringFixedMoment() {
    auto description = Description(kFixedMoment);
    const double signal = 1e-3 * 40 * 1 / 10853.242;
    description.signal.noiseV = 0.002 * signal;
    Bring(description);
  }
  int Column(const std::string& title) const {
    const auto rows = DataRows();
    if (rows.empty()) return -1;
    const auto it = std::find(rows[0].begin(), rows[0].end(), title);
    return it == rows[0].end() ? -1 : static_cast<int>(it - rows[0].begin());
  }
  std::vector<double> ColumnValues(const std::string& title) const {
    const int c = Column(title);
    std::vector<double> values;
    const auto rows = DataRows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
      values.push_back(c >= 0 && static_cast<std::size_t>(c) < rows[i].size() ? std::stod(rows[i][c]) : NAN);
    }
    return values;
  }
};

TEST_F(DcRunTest, TwentyPointsOnAFixedMomentGiveItsMomentWithTheModelledScatter) {
  BringFixedMoment();
  StartThread();
  session_->Runs().SequenceWaiting = true;
  ASSERT_TRUE(RunDc(Command(20), 120'000));
  ASSERT_EQ(results_.size(), 20u);
  std::vector<double> moments;
  for (const runs::RunResult& r : results_) {
    EXPECT_TRUE(r.measurement.fMeasureData.fValid);
    EXPECT_EQ(r.measurement.fMeasureResults.fMeasureStatus, 0);
    moments.push_back(r.measurement.fMeasureResults.fMoment);
  }
  const double mean = std::accumulate(moments.begin(), moments.end(), 0.0) / 20;
  double squares = 0;
  for (double m : moments) squares += (m - mean) * (m - mean);
  const double scatter = std::sqrt(squares / 19);
  EXPECT_NEAR(mean / 1e-3, 1, 0.005);
  // Each point averages its sub-samples: the points scatter by the reported deviation over the
  // root of their number, within the spread of 20 samples.
  const auto& last = results_.back().measurement;
  const double expected = last.fMeasureResults.fMStdDev / std::sqrt(std::max(1, last.fMeasureData.fReadings));
  EXPECT_GT(last.fMeasureData.fReadings, 1);
  EXPECT_LT(scatter, 2 * expected + 1e-9);
  EXPECT_GT(scatter, 0.4 * expected);
  // The rows in the file are the rows handed out.
  EXPECT_EQ(ColumnValues("DC Moment (emu)").size(), 20u);
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_TRUE(HasStatus("Measuring DC Moment"));
  EXPECT_TRUE(HasStatus("Measuring completed"));
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
  EXPECT_FALSE(session_->Hardware().Held());
}

TEST_F(DcRunTest, ACountedRunWritesItsRepetitions) {
  BringFixedMoment();
  StartThread();
  struct Case {
    double repetitions;
    std::size_t rows;
  };
  const Case cases[] = {{3, 3}, {0, 1}};
  std::size_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repetitions);
    results_.clear();
    runs::DcMeasureCommand command = Command(0, 0.5);
    command.Repetitions = c.repetitions;
    ASSERT_TRUE(RunDc(command, 60'000));
    EXPECT_EQ(results_.size(), c.rows);
    written += c.rows;
    EXPECT_EQ(ColumnValues("DC Moment (emu)").size(), written);
  }
}

TEST_F(DcRunTest, AContinuousRunGoesOnUntilStoppedAndTheMotorIsParkedOnce) {
  BringFixedMoment();
  StartThread();
  runs::DcMeasureCommand command = Command(1, 0.5);
  command.MeasureType = 0;
  session_->Runs().SequenceWaiting = true;
  ASSERT_TRUE(RunDc(command, 60'000, [&] {
    if (results_.size() >= 5) session_->Runs().DCStopRequest = true;
  }));
  EXPECT_GE(results_.size(), 5u);
  EXPECT_LE(results_.size(), 6u);
  for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
  EXPECT_FALSE(HasStatus("Measuring completed"));
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_TRUE(thread_->ParkPending());

  // The motor is parked once the idle time has passed, and only once.
  DriveFor(70'000);
  EXPECT_FALSE(thread_->ParkPending());
  double amplitude = -1;
  ASSERT_EQ(session_->Motor()->ReadSDO(bus::motor::kAmplitude, amplitude), 0);
  EXPECT_NEAR(amplitude, 0, 0.02);
  ClearLogs();
  DriveFor(10'000);
  EXPECT_FALSE(HasTrace("Parking the motor"));
  EXPECT_FALSE(session_->Hardware().Held());
}

// The AC run releases the hold of the line that waited on it, and the host may start its next line
// at once: a DC line that raises the flags before the AC run has returned keeps them, and its own
// run releases its hold.
TEST_F(DcRunTest, ALineStartedAsAnAcRunReleasesKeepsItsHold) {
  BringFixedMoment();
  runs::RunRequests& requests = session_->Runs();
  thread_ = std::make_unique<runs::TRunMeasure>(
      env_, requests, [&](const runs::AcMeasureCommand&, int, const bus::HardwareToken&, std::stop_token) {
        requests.ACStartRequest = false;
        if (requests.SequenceWaiting.exchange(false)) ++holdReleases_;
        requests.SequenceWaiting = true;
        requests.RequestDc(Command(1, 0.5));
      });
  StartThread();
  requests.SequenceWaiting = true;
  requests.RequestAc(runs::AcMeasureCommand{});
  ASSERT_TRUE(DriveWorkers([&] { return holdReleases_.load() >= 2 && !thread_->Busy() ? 0 : 1; }, 60'000));
  EXPECT_EQ(results_.size(), 1u);
  EXPECT_FALSE(requests.SequenceWaiting.load());
}

TEST_F(DcRunTest, ParkingWaitsForTheHardwareToBeFree) {
  BringFixedMoment();
  StartThread();
  ASSERT_TRUE(RunDc(Command(1, 0.5), 60'000));
  auto claim = session_->Hardware().TryAcquire();
  ASSERT_TRUE(claim);
  DriveFor(70'000);
  // Another operation drives the motor: no park under it.
  EXPECT_TRUE(thread_->ParkPending());
  claim.token.reset();
  DriveFor(1'000);
  EXPECT_FALSE(thread_->ParkPending());
}

TEST_F(DcRunTest, RefusedRunsWriteNothingAndReleaseTheSequenceOnce) {
  BringFixedMoment();
  // A run that asks for re-centring without a centring to call is refused.
  env_.recenter = {};
  thread_ = std::make_unique<runs::TRunMeasure>(env_, session_->Runs());
  StartThread();
  struct Case {
    const char* name;
    std::function<void(runs::DcMeasureCommand&)> change;
    const char* status;
  };
  std::optional<bus::HardwareToken> held;
  const Case cases[] = {
      {"hardware in use", [&](runs::DcMeasureCommand&) { held = session_->Hardware().TryAcquire().token; },
       bus::HardwareLock::kInUseText},
      {"re-centring asked for",
       [](runs::DcMeasureCommand& c) {
         c.AutoCenter = 1;
         c.fDeltaTime = 10;
       },
       "Unable to Start Measurement, automatic centring is not available"},
      {"invalid parameters", [](runs::DcMeasureCommand& c) { c.Duration = 0; },
       "Unable to Start Measurement, Invalid Parameters"},
      {"no centre", [&](runs::DcMeasureCommand&) { session_->SetSampleCenter(config::NotSetValue); },
       "Unable to Start Measurement, the sample is not centred"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLogs();
    holdReleases_ = 0;
    runs::DcMeasureCommand command = Command(3, 0.5);
    c.change(command);
    session_->Runs().SequenceWaiting = true;
    ASSERT_TRUE(RunDc(command, 30'000));
    EXPECT_TRUE(HasStatus(c.status));
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(holdReleases_.load(), 1);
    EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
    held.reset();
  }
  EXPECT_FALSE(session_->Hardware().Held());
}

TEST_F(DcRunTest, StoppingTheThreadEndsARunningRun) {
  BringFixedMoment();
  StartThread();
  StartContinuousRunForASequence();
  ASSERT_GE(results_.size(), 2u);
  StopThread();
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
  EXPECT_FALSE(session_->Hardware().Held());
  for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
}

}  // namespace
}  // namespace sorbex::runs_test
