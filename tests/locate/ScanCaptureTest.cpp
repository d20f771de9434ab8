// A captured pass turned into points: the thinning of the motor samples, the placing of each result
// half a result interval back in time, and a pass without enough motor samples refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "locate/ScanCapture.h"

namespace sorbex::locate {
namespace {

bus::MotorCaptureSample Motor(double t, double mm) {
  return {t, std::bit_cast<std::uint32_t>(static_cast<float>(mm / 1000))};
}

TEST(ScanCaptureTest, ResultsArePlacedAtTheMiddleOfTheirWindowOnTheMotorTrack) {
  // The motor at 2 mm/s from 10 mm, a sample every 10 ms; a result every 100 ms.
  std::vector<bus::MotorCaptureSample> motor;
  for (int i = 0; i <= 500; ++i) motor.push_back(Motor(100 + 0.01 * i, 10 + 0.02 * i));
  std::vector<ac::AcCaptureSample> ch1, ch2;
  for (int k = 1; k <= 40; ++k) {
    ch1.push_back({100 + 0.1 * k, 2e-3, 30});
    ch2.push_back({100 + 0.1 * k, 1e-3, -60});
  }
  const CapturedPass dc = ConvertCapture(motor, ch1, ch2, true);
  ASSERT_TRUE(dc.ok);
  ASSERT_EQ(dc.points.size(), 40u);
  EXPECT_NEAR(dc.shiftSeconds, 0.5 * 3.9 / 40, 1e-9);
  for (std::size_t k = 0; k < dc.points.size(); ++k) {
    const double t = 100 + 0.1 * static_cast<double>(k + 1) - dc.shiftSeconds;
    EXPECT_NEAR(dc.points[k].positionMm, 10 + 2 * (t - 100), 0.011) << k;
  }
  EXPECT_NEAR(dc.points[0].v.real(), 2e-3 * std::cos(M_PI / 6), 1e-9);
  EXPECT_NEAR(dc.points[0].v.imag(), 2e-3 * std::sin(M_PI / 6), 1e-9);
  EXPECT_NEAR(dc.points[0].v2.imag(), -1e-3 * std::sin(M_PI / 3), 1e-9);
  // The AC phase is taken from (quadrature, in-phase).
  const CapturedPass ac = ConvertCapture(motor, ch1, ch2, false);
  EXPECT_NEAR(ac.points[0].v.real(), 2e-3 * std::sin(M_PI / 6), 1e-9);
  EXPECT_NEAR(ac.points[0].v.imag(), 2e-3 * std::cos(M_PI / 6), 1e-9);
}

TEST(ScanCaptureTest, AVibrationOnTheMotorTrackAveragesOut) {
  // 1 mm at 40 Hz about a centre rising at 2 mm/s, sampled every 10 ms.
  std::vector<bus::MotorCaptureSample> motor;
  for (int i = 0; i <= 500; ++i) {
    const double t = 0.01 * i;
    motor.push_back(Motor(t, 10 + 2 * t + std::sin(2 * M_PI * 40 * t + 0.3)));
  }
  std::vector<ac::AcCaptureSample> ch1;
  for (int k = 1; k <= 40; ++k) ch1.push_back({0.1 * k + 0.003, 1, 0});
  const CapturedPass pass = ConvertCapture(motor, ch1, {}, true);
  ASSERT_TRUE(pass.ok);
  for (std::size_t k = 1; k < pass.points.size(); ++k) {
    const double t = ch1[k].timeStamp - pass.shiftSeconds;
    EXPECT_NEAR(pass.points[k].positionMm, 10 + 2 * t, 0.15) << k;
  }
}

TEST(ScanCaptureTest, ResultsBeyondTheMotorTrackTakeItsEnds) {
  const std::vector<bus::MotorCaptureSample> motor{Motor(1, 10), Motor(2, 12), Motor(3, 14), Motor(4, 16)};
  const std::vector<ac::AcCaptureSample> ch1{{0.5, 1, 0}, {9, 1, 0}};
  const CapturedPass pass = ConvertCapture(motor, ch1, {}, true);
  ASSERT_TRUE(pass.ok);
  // The first sample is never kept.
  EXPECT_NEAR(pass.points[0].positionMm, 12, 1e-4);
  EXPECT_NEAR(pass.points[1].positionMm, 16, 1e-4);
  EXPECT_EQ(pass.points[1].v2, Phasor(0, 0));
}

TEST(ScanCaptureTest, BurstsOfMotorSamplesAreThinned) {
  const std::vector<bus::MotorCaptureSample> motor{Motor(0, 0), Motor(1, 1), Motor(1.001, 1), Motor(2, 2),
                                                   Motor(3, 3), Motor(4, 4)};
  const auto kept = ThinMotorSamples(motor);
  std::vector<double> times;
  for (const auto& s : kept) times.push_back(s.timeStamp);
  EXPECT_EQ(times, (std::vector<double>{1, 2, 3, 4}));
}

TEST(ScanCaptureTest, APassWithTooFewMotorSamplesIsRefused) {
  const std::vector<ac::AcCaptureSample> ch1{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}};
  EXPECT_FALSE(ConvertCapture({}, ch1, ch1, true).ok);
  EXPECT_FALSE(ConvertCapture({Motor(1, 10)}, ch1, ch1, true).ok);
  // Two samples keep only one.
  EXPECT_FALSE(ConvertCapture({Motor(1, 10), Motor(2, 11)}, ch1, ch1, true).ok);
  // All at one time: nothing lies beyond the mean interval.
  EXPECT_FALSE(ConvertCapture({Motor(1, 10), Motor(1, 11), Motor(1, 12)}, ch1, ch1, true).ok);
  EXPECT_TRUE(ConvertCapture({Motor(1, 10), Motor(2, 11), Motor(3, 12)}, ch1, ch1, true).ok);
}

}  // namespace
}  // namespace sorbex::locate
