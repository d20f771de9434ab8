// The point procedure on the virtual instrument: waits that end, and moves that refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "platform/Services.h"
#include "runs/PointProcedure.h"
#include "tests/runs/AcRunFixture.h"

namespace sorbex::runs::test {
namespace {

class PointProcedureTest : public AcRunFixture {
 protected:
  ResultWait Wait(double averagingS) {
    ResultWait wait;
    wait.deadlineMs = platform::MsClock() + ResultDeadlineMs(averagingS);
    wait.pass = [this](std::int64_t ms) { Advance(ms); };
    return wait;
  }
};

TEST_F(PointProcedureTest, AModuleThatNeverAdvancesEndsThePointAtItsDeadline) {
  Bring(Description(kGdOxideSample));
  // Measuring, but its first result is 100 s away: the point may wait 3 x 1 s + 10 s, no longer.
  ASSERT_EQ(module_->SetAveragingTime(0, 100, 0, 1000), 0);
  ASSERT_EQ(module_->SetDriveField(1), 0);
  ASSERT_EQ(module_->SetDriveFrequency(1000), 0);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  const std::int64_t start = platform::MsClock();
  const ResultWaitOutcome outcome = WaitForNewMeasure(*module_, Wait(1));
  EXPECT_EQ(outcome.code, kPointLockinError);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_GE(platform::MsClock() - start, ResultDeadlineMs(1));
  EXPECT_LE(platform::MsClock() - start, ResultDeadlineMs(1) + 1000);
  EXPECT_EQ(module_->StopMeasurement(true), 0);
}

TEST_F(PointProcedureTest, WaitsEndOnTheirCauses) {
  Bring(Description(kGdOxideSample));
  struct Case {
    const char* what;
    bool start;
    bool stop;
    int code;
  };
  const Case cases[] = {
      {"idle module", false, false, kPointLockinError},
      {"stop", true, true, kPointStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(module_->SetAveragingTime(0, 0.1, 0, 1000), 0);
    if (c.start) {
      ASSERT_EQ(module_->StartMeasurement(), 0);
    }
    ResultWait wait = Wait(0.1);
    if (c.stop) wait.stop = [] { return true; };
    EXPECT_EQ(WaitForNewMeasure(*module_, wait).code, c.code);
    EXPECT_EQ(module_->StopMeasurement(true), 0);
  }
}

TEST_F(PointProcedureTest, ANewMeasureIsTheNextResultNumber) {
  Bring(Description(kGdOxideSample));
  ASSERT_EQ(module_->SetAveragingTime(0, 0.1, 0, 1000), 0);
  ASSERT_EQ(module_->SetDriveField(1), 0);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  for (int i = 0; i < 3; ++i) {
    int before = 0;
    ASSERT_EQ(module_->GetResultNumber(before), 0);
    const ResultWaitOutcome outcome = WaitForNewMeasure(*module_, Wait(0.1));
    ASSERT_EQ(outcome.code, 0);
    // A later result (the poll may pass several short ones); from a fresh start (no number yet)
    // the first result is passed over.
    EXPECT_GT(outcome.number, before == 0 ? 1 : before);
  }
  EXPECT_EQ(module_->StopMeasurement(true), 0);
}

TEST_F(PointProcedureTest, MovesRefuseWithoutACentre) {
  Bring(Description(kGdOxideSample));
  MoveTo(CentreMm());
  bool moved = true;
  EXPECT_EQ(MoveSampleTo(*motor_, dc::NotSetValue, -HalfCCMm(), &moved), kPointNoCentre);
  EXPECT_FALSE(moved);
  EXPECT_NEAR(instrument_->Motor()->Motion().centreMm, CentreMm(), 0.01);
  // Already there: no move.
  EXPECT_EQ(MoveSampleTo(*motor_, CentreMm(), 0, &moved), 0);
  EXPECT_FALSE(moved);
}

// The one-point calibration against the three-point one, on the same instrument: channel 2 is
// channel 1 plus the calibration plus K times the signal, so the calibration is
// ch2 - (1 + K) ch1; the form (1 - K) ch1 + ch2 gets it wrong by about twice the pick-up signal.
class OnePointCalibrationTest : public PointProcedureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnePointCalibrationTest, AgreesWithTheThreePointOne) {
  auto description = Description(GetParam());
  description.signal.imbalance = 0;
  description.signal.imbalanceInPhase = 0;
  Bring(description);
  const instrument_test::AcSetup setup{.driveOe = 5, .frequencyHz = 1000, .seconds = 0.1, .gain = -2};
  const dc::TVsmMeasurement three = MeasureAcThreePoint(setup);
  const std::complex<double> reference{three.fMeasureData.fACcalBB.R, three.fMeasureData.fACcalBB.I};
  MoveTo(CentreMm() - HalfCCMm());
  const instrument_test::Reading B = Measure(0);
  const double k = module_->Coil().SensitivityK;
  const std::complex<double> mended = B.Point().cal - (1 + k) * B.Point().signal;
  const std::complex<double> asWritten = (1 - k) * B.Point().signal + B.Point().cal;
  EXPECT_NEAR(std::abs(mended - reference), 0, 0.01 * std::abs(reference));
  const double ratio = std::abs(reference) / std::abs(asWritten);
  RecordProperty("AsWrittenMomentFactor", std::to_string(ratio));
  EXPECT_GT(std::abs(ratio - 1), 0.1) << "the forms agree on this sample: the check shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Samples, OnePointCalibrationTest, ::testing::Values(kGdOxideSample, kSuperconductorSample),
                         [](const auto& param) {
                           return std::string(param.index == 0 ? "Paramagnet" : "Superconductor");
                         });

}  // namespace
}  // namespace sorbex::runs::test
