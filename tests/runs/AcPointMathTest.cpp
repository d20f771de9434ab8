// How the points of an AC result combine, and the standard deviations that go with them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runs/AcPointMath.h"

namespace sorbex::runs {
namespace {

constexpr double kDeg = 180 / std::numbers::pi;

TEST(AcPhaseStdDev, FirstOrderForEveryQuadrantAndTheDegenerateCases) {
  struct Case {
    const char* what;
    Complex v, sd;
    double expected;
  };
  const Case cases[] = {
      // a = |y| >= b = |x|
      {"imaginary larger", {0.5, 1}, {0.01, 0.02}, (1 * 0.01 + 0.5 * 0.02) / 1.25 * kDeg},
      // a < b: sx goes with a, sy with b (not swapped)
      {"real larger", {1, 0.5}, {0.01, 0.02}, (0.5 * 0.01 + 1 * 0.02) / 1.25 * kDeg},
      {"negative parts", {-1, -0.5}, {0.01, 0.02}, (0.5 * 0.01 + 1 * 0.02) / 1.25 * kDeg},
      // y = 0: sy / |x| in degrees, not a voltage
      {"on the real axis", {2, 0}, {0.1, 0.04}, 0.04 / 2 * kDeg},
      {"zero", {0, 0}, {0.1, 0.1}, 180},
      {"capped", {1e-6, 0}, {1, 1}, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(PhaseStdDevDeg(c.v, c.sd), c.expected, 1e-9);
  }
}

AcPoint Pt(Complex signal, Complex cal, double time, double position = 0) {
  AcPoint p;
  p.signal = signal;
  p.cal = cal;
  p.time = time;
  p.position = position;
  return p;
}

TEST(AcThreePoints, SignalBackgroundCalibrationAndWeightedDeviation) {
  const double k = 0.01;
  const Complex s{2e-3, 1e-4};    // the sample's signal at the bottom; -s at the top
  const Complex bg{5e-2, -3e-2};  // common to every position
  const Complex cal{0.4, 0.1};    // the calibration coil's
  auto at = [&](double sign, double t) { return Pt(bg + sign * s, bg + sign * s + cal + k * s, t); };
  AcPoint B = at(1, 0), T = at(-1, 1), b = at(1, 2);
  AcPoint r = Pt(bg + s, bg + s - cal + k * s, 3);
  B.signalStd = T.signalStd = b.signalStd = {1e-5, 2e-5};
  dc::TMeasurementData d;
  AcCalibrationMemory memory;
  CombineThreePoints(B, T, b, &r, k, 0, d, memory);
  EXPECT_NEAR(d.fACSignal.R, s.real(), 1e-12);
  EXPECT_NEAR(d.fACSignal.I, s.imag(), 1e-12);
  EXPECT_NEAR(d.fACcalBB.R, cal.real() - k * s.real(), 1e-12);
  EXPECT_NEAR(d.fACcalBB.I, cal.imag() - k * s.imag(), 1e-12);
  // (B - 2T + b)/4 with equal deviations: sqrt(1 + 4 + 1)/4 of one.
  EXPECT_NEAR(d.fACSignalStdDev.R, 1e-5 * std::sqrt(6.0) / 4, 1e-15);
  EXPECT_NEAR(d.fACSignalStdDev.I, 2e-5 * std::sqrt(6.0) / 4, 1e-15);
  EXPECT_TRUE(memory.valid);
  EXPECT_NEAR(memory.background.real(), bg.real(), 1e-12);
}

TEST(AcFivePoints, DriftCorrectsTheTopPointAndZeroSpansAreRejected) {
  const double k = 0.01;
  const Complex s{2e-3, 0};
  const Complex drift{1e-3, 5e-4};  // per second, on both channels
  const Complex cal{0.4, 0.1};
  auto at = [&](double sign, double t) {
    const Complex base = drift * t;
    return Pt(base + sign * s, base + sign * s + cal, t);
  };
  // The top point is taken off the bottom points' mean time, so the drift must be carried to it.
  const AcPoint C = at(0, 0), B = at(1, 1), T = at(-1, 2.5), b = at(1, 3), c = at(0, 4);
  dc::TMeasurementData d;
  AcCalibrationMemory memory;
  ASSERT_EQ(CombineFivePoints(C, B, T, b, c, nullptr, k, 0, d, memory), 0);
  EXPECT_NEAR(d.fACSignal.R, s.real(), 1e-12);
  EXPECT_NEAR(d.fACSignal.I, s.imag(), 1e-12);

  struct Case {
    const char* what;
    double tC, tB, tc, tb;
  };
  const Case zeroSpans[] = {{"centre points together", 5, 1, 5, 3}, {"bottom points together", 0, 2, 4, 2}};
  for (const Case& z : zeroSpans) {
    SCOPED_TRACE(z.what);
    dc::TMeasurementData untouched;
    EXPECT_EQ(CombineFivePoints(at(0, z.tC), at(1, z.tB), T, at(1, z.tb), at(0, z.tc), nullptr, k, 0, untouched,
                                memory),
              3);
    EXPECT_EQ(untouched.fACSignal.R, 0);
    EXPECT_EQ(untouched.fACSignal.I, 0);
  }
}

TEST(AcOnePoint, CalibrationFromTheBottomPointAloneMatchesTheOtherMethods) {
  // Channel 2 is channel 1 plus the calibration plus K times the signal, as the three-point
  // combination reads it.
  const double k = 1.0 / 1210;
  const Complex s{3e-3, 2e-4};
  const Complex cal{0.25, -0.05};
  const AcPoint B = Pt(s, s + cal + k * s, 0);
  dc::TMeasurementData d;
  CombineOnePoint(B, k, 0, AcCalibrationMemory{}, {}, d);
  EXPECT_NEAR(d.fACcalBB.R, cal.real(), 1e-12);
  EXPECT_NEAR(d.fACcalBB.I, cal.imag(), 1e-12);
  EXPECT_NEAR(d.fACSignal.R, s.real(), 1e-15);

  // With a remembered calibration: the background comes off, the calibration is the memory's.
  AcCalibrationMemory memory;
  memory.valid = true;
  memory.background = {1e-3, 0};
  memory.calib = {0.3, 0};
  CombineOnePoint(B, k, 0, memory, {}, d);
  EXPECT_NEAR(d.fACSignal.R, s.real() - 1e-3, 1e-15);
  EXPECT_NEAR(d.fACcalBB.R, 0.3, 1e-15);
}

TEST(AcOnePoint, TheVantorModuleTakesItsCalibrationFromChannelTwoOrFromTheReversedPoint) {
  const Complex s{3e-3, 2e-4};
  const Complex cal{0.25, -0.05};
  // Channel 2 is channel 1 plus the calibration.
  const AcPoint B = Pt(s, s + cal, 0);
  dc::TMeasurementData d;
  CombineOnePoint(B, 0.01, 0, AcCalibrationMemory{}, OnePointVariant{true, nullptr}, d);
  EXPECT_NEAR(d.fACcalBB.R, cal.real(), 1e-15);
  EXPECT_NEAR(d.fACcalBB.I, cal.imag(), 1e-15);
  EXPECT_NEAR(d.fACSignal.R, s.real(), 1e-15);

  // Two-point: the calibration coil's share of channel 1 (e) and the common part of channel 2 (x)
  // cancel between the normal and the reversed point.
  const Complex e{1e-4, -2e-5};
  const Complex x{0.7, 0.1};
  const AcPoint normal = Pt(s + e, x + cal, 0);
  const AcPoint reversed = Pt(s - e, x - cal, 0);
  CombineOnePoint(normal, 0.01, 0, AcCalibrationMemory{}, OnePointVariant{true, &reversed}, d);
  EXPECT_NEAR(d.fACSignal.R, s.real(), 1e-15);
  EXPECT_NEAR(d.fACSignal.I, s.imag(), 1e-15);
  EXPECT_NEAR(d.fACcalBB.R, cal.real(), 1e-15);
  EXPECT_NEAR(d.fACcalBB.I, cal.imag(), 1e-15);
}

TEST(AcCentreCalibration, CentrePointGivesTheMemoryForOnePointResults) {
  const double k = 0.01, ratio = 0.15;
  const Complex bg{0.05, 0.01}, cal{0.4, 0.1}, s{2e-3, 0};
  const AcPoint C = Pt(bg, bg + cal, 0);
  const AcPoint B = Pt(bg + s, bg + s + cal + k * s, 1);
  AcCalibrationMemory memory;
  CalibrateFromCentre(C, B, ratio, k, memory);
  EXPECT_TRUE(memory.valid);
  EXPECT_NEAR(memory.background.real(), bg.real(), 1e-15);
  EXPECT_NEAR(memory.calib.real(), cal.real() + s.real() * ratio * k, 1e-12);
}

TEST(AcResultStatus, OnlyCodeZeroIsAGoodResult) {
  struct Case {
    int code;
    std::int32_t status;
  };
  const Case cases[] = {{0, 0}, {3, 3}, {4, 4}, {1, 6}, {2, 6}, {5, 6}, {19, 6}, {-1, 1}, {-2, 2}, {-3, 3}, {-5, 5}};
  for (const Case& c : cases) EXPECT_EQ(StatusOfCode(c.code), c.status) << c.code;
}

}  // namespace
}  // namespace sorbex::runs
