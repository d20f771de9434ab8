// Re-centring within a DC run: only a centring that succeeded moves the run's centre and writes a
// locate row, labelled by its method; with the session's own centring, a sample off the centre is
// found again and the moment is right again.
#include <algorithm>
#include <thread>

#include "locate/Locate.h"
#include "locate/LocateStatus.h"
#include "tests/runs/DcRunFixture.h"

namespace sorbex::runs_test {
namespace {

// Methods 2 and 3 both label a row with type 3, while methods 1 and 4 each have their own type.
TEST(LocateTypeTest, ARowIsLabelledByItsCentringMethod) {
  const std::pair<int, int> cases[] = {{1, 2}, {2, 3}, {3, 3}, {4, 4}};
  for (const auto& [method, type] : cases) EXPECT_EQ(runs::LocateTypeForMethod(method), type) << method;
}

class DcRecenterTest : public DcRunFixture {};

TEST_F(DcRecenterTest, OnlyASucceededCentringMovesTheCentreAndIsRecorded) {
  struct Case {
    int method;
    int status;
  };
  // Method 1 succeeds (status 0) and moves the centre by 0.005 mm; method 2 fails with status 1,
  // so it must leave the centre and the locate rows as they were.
  const Case cases[] = {{1, 0}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Bring(Description(kFixedMoment));
    const double centre = CentreMm();
    const double moved = centre + 0.005;
    std::atomic<int> calls{0};
    // A copy of the fixture's environment, so the replaced recenter hook reaches only this case's
    // thread, which takes the place of the one Bring made.
    runs::RunEnvironment env = env_;
    // The hook checks that the run calls it with the command's method, holding the hardware, and
    // with DCRunState at 3. On success it moves the session's sample centre the way a real
    // centring would.
    env.recenter = [&](int method, const bus::HardwareToken& token, std::stop_token) {
      EXPECT_EQ(method, c.method);
      EXPECT_TRUE(token.Holds(session_->Hardware()));
      EXPECT_EQ(session_->Runs().DCRunState.load(), 3);
      ++calls;
      if (c.status == 0) session_->SetSampleCenter(moved);
      return c.status;
    };
    thread_ = std::make_unique<runs::TRunMeasure>(env, session_->Runs());
    StartThread();
    runs::DcMeasureCommand command = Command(4, 0.5);
    command.AutoCenter = c.method;
    // 0.03 minutes is 1.8 s of clock, which is due within four points of 0.5 s each, so at least
    // one centring happens.
    command.fDeltaTime = 0.03;  // minutes
    ASSERT_TRUE(RunDc(command, 120'000));
    ASSERT_EQ(results_.size(), 4u);
    EXPECT_GE(calls.load(), 1);
    const auto rows = DataRows();
    const auto& titles = rows.at(0);
    const auto type = std::find(titles.begin(), titles.end(), "Measure Type") - titles.begin() - 1;
    const auto centreColumn = std::find(titles.begin(), titles.end(), "Center Position (mm)") - titles.begin();
    int locateRows = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (std::stoi(rows[i].at(type)) == 3) ++locateRows;
    }
    // Every centring that succeeded adds one locate row, and a failed one adds none.
    EXPECT_EQ(locateRows, c.status == 0 ? calls.load() : 0);
    const double lastCentre = std::stod(rows.back().at(centreColumn));
    EXPECT_NEAR(lastCentre, c.status == 0 ? moved : centre, 1e-6);
    for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
    // The next case on a fresh instrument.
    StopThread();
    session_.reset();
    instrument_.reset();
    results_.clear();
    std::filesystem::remove(datafile_);
  }
}

TEST_F(DcRecenterTest, ASampleOffCentreIsFoundByTheSessionsTouchdownAndTheMomentIsRightAgain) {
  Bring(Description(kFixedMoment));
  // The option knows the sample offset, but its centre is 3 mm above the true one.
  session_->AcModule()->Coil().SampleOffset = instrument_->Description().signal.sampleOffsetMm;
  // The true centre in the session's terms is the fixture's centre plus the motor's scale offset.
  const double trueCentre = CentreMm() + instrument_->Motor()->ScaleOffsetMm();
  session_->SetSampleCenter(trueCentre + 3);
  StartThread();
  runs::DcMeasureCommand command = Command(6, 0.5);
  command.AutoCenter = 1;
  command.fDeltaTime = 0.03;  // minutes
  ASSERT_TRUE(RunDc(command, 300'000));
  ASSERT_EQ(results_.size(), 6u);
  EXPECT_NEAR(session_->SampleCenter(), trueCentre, 0.05);
  // 3 mm off the coilset reads 0.909 of the moment; centred again, the moment itself (each point
  // within its noise of about 1 %).
  EXPECT_NEAR(results_.front().measurement.fMeasureResults.fMoment, 0.909e-3, 0.02e-3);
  // The last three points, taken after the centring, must each carry the new centre and average to
  // the sample's 1e-3 moment within 1 %.
  double last = 0;
  for (std::size_t i = results_.size() - 3; i < results_.size(); ++i) {
    EXPECT_NEAR(results_[i].measurement.fCenter, session_->SampleCenter(), 1e-9);
    last += results_[i].measurement.fMeasureResults.fMoment / 3;
  }
  EXPECT_NEAR(last, 1e-3, 0.01e-3);
  for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
  // The run released its hardware claim when it ended.
  EXPECT_FALSE(session_->Hardware().Held());
}

// Here the centring runs on the locate thread before any run. The run itself keeps Command's
// AutoCenter 0, so it relies only on the centre found here.
TEST_F(DcRecenterTest, ASampleOffCentreIsFoundThroughTheLocateThreadAndTheNextMomentIsRight) {
  Bring(Description(kFixedMoment));
  session_->AcModule()->Coil().SampleOffset = instrument_->Description().signal.sampleOffsetMm;
  const double trueCentre = CentreMm() + instrument_->Motor()->ScaleOffsetMm();
  session_->SetSampleCenter(trueCentre + 3);
  std::atomic<int> releases{0};
  locate::LocateContext ctx = session_->MakeLocateContext();
  ctx.releaseHoldoff = [&](double) { ++releases; };
  locate::TLocate locator(ctx);
  locator.Start();
  locate::LocateCommand touchdown;
  touchdown.method = locate::kMethodTouchdown;
  locator.Request(touchdown);
  // This waits for a released hold and an idle locator together, so it ends only after the
  // touchdown has finished.
  ASSERT_TRUE(DriveWorkers([&] { return releases.load() > 0 && !locator.Busy() ? 0 : 1; }, 300'000));
  EXPECT_EQ(locator.LastResult(), locate::kLocateDone);
  EXPECT_NEAR(session_->SampleCenter(), trueCentre, 0.05);
  std::atomic<bool> stopped{false};
  // Stop is called from another thread, because stopping needs the clock driven by this one, as in
  // StopThread.
  std::thread stopper([&] {
    locator.Stop();
    stopped = true;
  });
  DriveWorkers([&] { return stopped.load() ? 0 : 1; }, 10'000);
  stopper.join();

  StartThread();
  ASSERT_TRUE(RunDc(Command(3, 0.5), 120'000));
  ASSERT_EQ(results_.size(), 3u);
  double mean = 0;
  for (const runs::RunResult& r : results_) mean += r.measurement.fMeasureResults.fMoment / 3;
  EXPECT_NEAR(mean, 1e-3, 0.01e-3);
}

}  // namespace
}  // namespace sorbex::runs_test
