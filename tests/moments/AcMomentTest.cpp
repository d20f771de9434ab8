/*
 * Checks ComputeACMoment on the fixture's AcPoint measurement. The moment is the conjugate of
 * pick-up over calibration signal times the drive amplitude, then corrected by the delay, the
 * calibration factor and the image response. The tests also cover magnitude and phase, the
 * standard deviations, the harmonics selected by fACharmonics, and the refusals that clear fValid
 * and set a status and a reason. Each test starts from AcPoint and Calibrations, changes one
 * input, and reads fMeasureResults, fMeasureData and the returned MomentOutcome.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "MomentFixture.h"
#include "ac/AcImageResponse.h"
#include "ac/AcMoment.h"

namespace sorbex::ac {
namespace {

using dc::kMomentComputed;
using dc::kMomentRefused;
using dc::NotSetValue;
using dc::TComplex;
using dc::TVsmMeasurement;
using moments_test::AcPoint;
using moments_test::Calibrations;

void ExpectNear(const TComplex& actual, const TComplex& expected, double tolerance) {
  EXPECT_NEAR(actual.R, expected.R, tolerance);
  EXPECT_NEAR(actual.I, expected.I, tolerance);
}

TEST(AcMomentTest, WorkedExample) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  // The default calibrations leave the image correction neutral, so the final moment equals the
  // raw one. Magnitude √(0.4² + 0.2²) = 0.447214, and phase atan2(−0.2, 0.4) = −26.565°.
  const dc::MomentOutcome outcome = ComputeACMoment(m, cal.Inputs());
  EXPECT_EQ(outcome.result, kMomentComputed);
  const auto& r = m.fMeasureResults;
  ExpectNear(r.fACMomentRI, {0.4, -0.2}, 1e-15);
  ExpectNear(r.fMomentRawRI, {0.4, -0.2}, 1e-15);
  EXPECT_NEAR(r.fACMoment, 0.447214, 1e-6);
  EXPECT_NEAR(r.fACPhase, -26.565, 1e-3);
  ExpectNear(r.fACMStdDev, {0.004, -0.002}, 1e-15);
  EXPECT_TRUE(m.fMeasureData.fValid);
}

TEST(AcMomentTest, MomentMinus1Minus1HasPhase225) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fACSignal = {-0.5, 0.5};  // conj(S / C) x 2 Oe = (-1, -1)
  ComputeACMoment(m, cal.Inputs());
  ExpectNear(m.fMeasureResults.fACMomentRI, {-1, -1}, 1e-15);
  // This moment's phase comes out as 225, not −135, while (0.4, −0.2) above comes out negative, so
  // callers should not assume a single phase range.
  EXPECT_NEAR(m.fMeasureResults.fACPhase, 225, 1e-12);
}

TEST(AcMomentTest, DelayCalibrationAndImageEnterTheMoment) {
  Calibrations cal;
  auto& coil = *cal.coil;
  coil.AcDelay = 2.5e-4;  // a quarter turn at 1 kHz: H = -i
  coil.ACMomentCalFactor = {3, 0};
  coil.Tp1 = 1e-3;
  ASSERT_EQ(coil.Tc1Table.Add(300, 1.5e-6), 0);
  TVsmMeasurement m = AcPoint();
  ComputeACMoment(m, cal.Inputs());
  // AcPoint alone gives (0.2, −0.1) per unit drive. ×3 calibration ×2 drive makes (1.2, −0.6), and
  // ×(−i) makes (−0.6, −1.2).
  const TComplex raw = TComplex{0, -1} * TComplex{3, 0} * TComplex{2, 0} * TComplex{0.2, -0.1};
  ExpectNear(m.fMeasureResults.fMomentRawRI, raw, 1e-12);
  const TComplex image = ACImageResponse(coil, 0, 10, 1000);
  // A non-negligible imaginary image part makes the conjugate in the division matter.
  ASSERT_GT(std::fabs(image.I), 1e-3);
  ExpectNear(m.fMeasureResults.fACMomentRI, raw / image.Conj(), 1e-12);
}

struct NeutralImageCase {
  const char* name;
  double frequency;
  double tp1;
};

class RawMomentTest : public ::testing::TestWithParam<NeutralImageCase> {};

// A drive frequency of 0 or a Tp1 of 0 turns the image off, so the moment must equal the raw
// moment exactly, and the point stays valid.
TEST_P(RawMomentTest, MomentEqualsTheRawMoment) {
  Calibrations cal;
  cal.coil->Tp1 = GetParam().tp1;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fACActualFrequency = GetParam().frequency;
  ComputeACMoment(m, cal.Inputs());
  EXPECT_EQ(m.fMeasureResults.fACMomentRI.R, m.fMeasureResults.fMomentRawRI.R);
  EXPECT_EQ(m.fMeasureResults.fACMomentRI.I, m.fMeasureResults.fMomentRawRI.I);
  EXPECT_TRUE(m.fMeasureData.fValid);
}

INSTANTIATE_TEST_SUITE_P(Values, RawMomentTest,
                         ::testing::Values(NeutralImageCase{"DriveFrequency0", 0, 1e-3},
                                           NeutralImageCase{"Tp1Zero", 1000, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AcMomentTest, ZeroSampleSignalGivesZeroDeviation) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fACSignal = {0, 0};
  EXPECT_EQ(ComputeACMoment(m, cal.Inputs()).result, kMomentComputed);
  // The deviation is checked with zero tolerance. Magnitude and phase are both exactly 0 for the
  // zero moment.
  ExpectNear(m.fMeasureResults.fACMStdDev, {0, 0}, 0);
  EXPECT_EQ(m.fMeasureResults.fACMoment, 0);
  EXPECT_EQ(m.fMeasureResults.fACPhase, 0);
  EXPECT_TRUE(m.fMeasureData.fValid);
}

TEST(AcMomentTest, ValidAfterwardsEvenWhenInvalidBefore) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fValid = false;
  // A successful computation sets fValid whatever it held before.
  ComputeACMoment(m, cal.Inputs());
  EXPECT_TRUE(m.fMeasureData.fValid);
}

struct CalibrationSignalCase {
  TComplex calibration;
  bool valid;
};

class CalibrationSignalTest : public ::testing::TestWithParam<CalibrationSignalCase> {};

TEST_P(CalibrationSignalTest, TooSmallCalibrationSignalKeepsZeroValuesButIsInvalid) {
  Calibrations cal;  // MinSignalAmplitude 1e-8 V
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fACcalBB = GetParam().calibration;
  const dc::MomentOutcome outcome = ComputeACMoment(m, cal.Inputs());
  EXPECT_EQ(m.fMeasureData.fValid, GetParam().valid);
  if (GetParam().valid) {
    EXPECT_EQ(outcome.result, kMomentComputed);
    return;
  }
  EXPECT_EQ(outcome.result, kMomentRefused);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, dc::kStatusNoCalibrationSignal);
  EXPECT_FALSE(outcome.reason.empty());
  // Only a zero calibration signal is checked to leave the moment, magnitude and phase at zero;
  // the small and NaN cases are only checked for refusal.
  if (GetParam().calibration.SquaredMagnitude() == 0) {
    ExpectNear(m.fMeasureResults.fACMomentRI, {0, 0}, 0);
    EXPECT_EQ(m.fMeasureResults.fACMoment, 0);
    EXPECT_EQ(m.fMeasureResults.fACPhase, 0);
  }
}

// The 1e-8 V minimum is inclusive: (1e-8, 0) passes, while (6e-9, −6e-9), of magnitude about
// 8.5e-9, is refused. A NaN part is refused too.
INSTANTIATE_TEST_SUITE_P(Values, CalibrationSignalTest,
                         ::testing::Values(CalibrationSignalCase{{0, 0}, false},
                                           CalibrationSignalCase{{6e-9, -6e-9}, false},
                                           CalibrationSignalCase{{std::nan(""), 0}, false},
                                           CalibrationSignalCase{{1e-8, 0}, true},
                                           CalibrationSignalCase{{0, -0.5}, true}));

TEST(AcMomentTest, ZeroCalibrationFactorOrNonFiniteResultIsInvalid) {
  Calibrations cal;
  cal.coil->ACMomentCalFactor = {0, 0};
  TVsmMeasurement zero = AcPoint();
  EXPECT_EQ(ComputeACMoment(zero, cal.Inputs()).reason, "AC moment not valid: the SUSCEPTIBILITY CALIBRATION is 0");
  EXPECT_FALSE(zero.fMeasureData.fValid);
  EXPECT_EQ(zero.fMeasureResults.fMeasureStatus, dc::kStatusMomentUndefined);

  Calibrations plain;
  TVsmMeasurement m = AcPoint();
  // Bit 2 selects harmonic 3, stored at index 1. Its NaN signal refuses the whole measurement even
  // though the fundamental is fine.
  m.fMeasureSetup.fACharmonics = 1 << 2;
  m.fMeasureData.f_hACSignal[1] = {std::nan(""), 0};
  const dc::MomentOutcome outcome = ComputeACMoment(m, plain.Inputs());
  EXPECT_EQ(outcome.result, kMomentRefused);
  EXPECT_EQ(outcome.reason, "AC moment not valid: the result is not a finite number");
  EXPECT_FALSE(m.fMeasureData.fValid);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, dc::kStatusMomentUndefined);
}

struct InputCase {
  const char* name;
  void (*spoil)(TVsmMeasurement&);
  std::int32_t status;
  const char* reason;
  // Lets gtest print a case by its name instead of dumping the struct's bytes.
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

class UnusableInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(UnusableInputTest, IsRefusedWithItsReason) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  GetParam().spoil(m);
  const dc::MomentOutcome outcome = ComputeACMoment(m, cal.Inputs());
  EXPECT_EQ(outcome.result, kMomentRefused);
  EXPECT_EQ(outcome.reason, GetParam().reason);
  EXPECT_FALSE(m.fMeasureData.fValid);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, GetParam().status);
}

constexpr const char* kNoDrive = "AC moment not valid: the drive amplitude is not available";
constexpr const char* kNoFrequency = "AC moment not valid: the drive frequency is not available";
constexpr const char* kNoSignal = "AC moment not valid: the pick-up signal is not available";

// Unset, NaN and infinite inputs all give the "not available" text. A zero drive has its own text.
// Only the missing calibration signal sets kStatusNoCalibrationSignal instead of
// kStatusMomentUndefined.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UnusableInputTest,
    ::testing::Values(
        InputCase{"UnsetDrive", [](TVsmMeasurement& m) { m.fMeasureData.fACActualAmplitude = NotSetValue; },
                  dc::kStatusMomentUndefined, kNoDrive},
        InputCase{"NanDrive", [](TVsmMeasurement& m) { m.fMeasureData.fACActualAmplitude = std::nan(""); },
                  dc::kStatusMomentUndefined, kNoDrive},
        InputCase{"ZeroDrive", [](TVsmMeasurement& m) { m.fMeasureData.fACActualAmplitude = 0; },
                  dc::kStatusMomentUndefined, "AC moment not valid: the drive amplitude is 0"},
        InputCase{"UnsetFrequency", [](TVsmMeasurement& m) { m.fMeasureData.fACActualFrequency = NotSetValue; },
                  dc::kStatusMomentUndefined, kNoFrequency},
        InputCase{"InfiniteFrequency", [](TVsmMeasurement& m) { m.fMeasureData.fACActualFrequency = INFINITY; },
                  dc::kStatusMomentUndefined, kNoFrequency},
        InputCase{"UnsetSignal", [](TVsmMeasurement& m) { m.fMeasureData.fACSignal = {NotSetValue, NotSetValue}; },
                  dc::kStatusMomentUndefined, kNoSignal},
        InputCase{"HalfUnsetSignal", [](TVsmMeasurement& m) { m.fMeasureData.fACSignal.I = NotSetValue; },
                  dc::kStatusMomentUndefined, kNoSignal},
        InputCase{"InfiniteSignal", [](TVsmMeasurement& m) { m.fMeasureData.fACSignal = {INFINITY, 0}; },
                  dc::kStatusMomentUndefined, kNoSignal},
        InputCase{"UnsetCalibrationSignal",
                  [](TVsmMeasurement& m) { m.fMeasureData.fACcalBB = {NotSetValue, NotSetValue}; },
                  dc::kStatusNoCalibrationSignal, "AC moment not valid: the calibration coil signal is not available"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AcMomentTest, UnsetTemperatureOrFieldSkipsTheImageCorrectionWithANote) {
  Calibrations cal;
  cal.coil->Tp1 = 1e-3;
  // An unset field, an unset temperature and a temperature of 0 each skip the image with a note.
  // The moment then equals the raw one, and the recorded temperature is left as given.
  for (auto [field, temperature] : {std::pair{NotSetValue, 10.0}, std::pair{0.0, NotSetValue}, std::pair{0.0, 0.0}}) {
    TVsmMeasurement m = AcPoint();
    m.fMeasureData.fField = field;
    m.fMeasureData.fTemperature = temperature;
    const dc::MomentOutcome outcome = ComputeACMoment(m, cal.Inputs());
    EXPECT_EQ(outcome.result, kMomentComputed);
    EXPECT_NE(outcome.notes & dc::kNoteImageSkipped, 0u);
    EXPECT_EQ(m.fMeasureResults.fACMomentRI.R, m.fMeasureResults.fMomentRawRI.R);
    EXPECT_EQ(m.fMeasureData.fTemperature, temperature);
  }
  TVsmMeasurement m = AcPoint();
  // AcPoint's own field and temperature allow the image, so no notes are set.
  EXPECT_EQ(ComputeACMoment(m, cal.Inputs()).notes, 0u);
}

TEST(AcMomentTest, DebugTemperatureDrivesTheImageButNotTheRecord) {
  Calibrations cal;
  cal.coil->Tp1 = 1e-3;
  TVsmMeasurement at10 = AcPoint();
  ComputeACMoment(at10, cal.Inputs());
  // The debug temperature is applied only to the second computation, so at10 is the plain result
  // at AcPoint's temperature.
  cal.debugTemperature = 10;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fTemperature = 250;
  ComputeACMoment(m, cal.Inputs());
  EXPECT_EQ(m.fMeasureResults.fACMomentRI.R, at10.fMeasureResults.fACMomentRI.R);
  EXPECT_EQ(m.fMeasureResults.fACMomentRI.I, at10.fMeasureResults.fACMomentRI.I);
  // The override reaches the image only; the measurement still records the 250 it was given.
  EXPECT_EQ(m.fMeasureData.fTemperature, 250);
}

struct HarmonicCase {
  int harmonic;
  // Worked at 2 kHz with AcDelay 1e-5: k = 2 gives −360 × 1e-5 × 4000 = −14.4. From k = 5 on, k·f
  // reaches 10 kHz, so every later harmonic stays at −36.
  double phase;  // of the raw moment: -360 x AcDelay x min(k f, 10 kHz)
};

class HarmonicTest : public ::testing::TestWithParam<HarmonicCase> {};

TEST_P(HarmonicTest, HarmonicsAreEvaluatedAtKfCappedAt10kHz) {
  Calibrations cal;
  cal.coil->AcDelay = 1e-5;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fACActualFrequency = 2000;
  // Bit k−1 selects harmonic k, and results sit at index k−2, so bits 1 to 9 fill indices 0 to 8.
  m.fMeasureSetup.fACharmonics = 0x3FE;  // harmonics 2 to 10
  for (std::size_t i = 0; i < 9; ++i) {
    m.fMeasureData.f_hACSignal[i] = {1, 0};  // equal to the calibration signal
    m.fMeasureData.f_hACSignalStdDev[i] = {0.01, 0};
  }
  ComputeACMoment(m, cal.Inputs());
  const auto i = static_cast<std::size_t>(GetParam().harmonic - 2);
  const auto& r = m.fMeasureResults;
  // A signal equal to the calibration signal, times the 2 Oe drive, gives magnitude 2. The 0.01
  // deviation scales the same way to 0.02.
  EXPECT_NEAR(r.f_hACMoment[i], 2, 1e-12);
  EXPECT_NEAR(r.f_hACPhase[i], GetParam().phase, 1e-9);
  // The image is neutral here, so each harmonic's final moment must equal its raw moment exactly.
  ExpectNear(r.f_hACMomentRawRI[i], r.f_hACMomentRI[i], 0);
  EXPECT_NEAR(r.f_hACMStdDev[i].Magnitude(), 0.02, 1e-12);
  // The fundamental at 2 kHz: -7.2 degrees on top of the signal's own -26.565.
  EXPECT_NEAR(r.fACPhase, -26.56505117707799 - 7.2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Values, HarmonicTest,
                         ::testing::Values(HarmonicCase{2, -14.4}, HarmonicCase{3, -21.6}, HarmonicCase{4, -28.8},
                                           HarmonicCase{5, -36}, HarmonicCase{6, -36}, HarmonicCase{7, -36},
                                           HarmonicCase{8, -36}, HarmonicCase{9, -36}, HarmonicCase{10, -36}));

TEST(AcMomentTest, HarmonicsUseTheFundamentalsCalibrationAndDriveWithoutOneOverK) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  m.fMeasureData.fACcalBB = {0.5, 0};
  m.fMeasureSetup.fACharmonics = 1 << 2;  // harmonic 3
  m.fMeasureData.f_hACSignal[1] = {0.01, 0.02};
  ComputeACMoment(m, cal.Inputs());
  // conj((0.01, 0.02) / 0.5) x 2 Oe
  ExpectNear(m.fMeasureResults.f_hACMomentRI[1], {0.04, -0.08}, 1e-15);
}

TEST(AcMomentTest, UnmeasuredHarmonicsKeepTheirValues) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  auto& r = m.fMeasureResults;
  for (std::size_t i = 0; i < 9; ++i) {
    r.f_hACMoment[i] = 7;
    r.f_hACPhase[i] = 8;
    r.f_hACMomentRI[i] = {9, 9};
    r.f_hACMomentRawRI[i] = {10, 10};
    r.f_hACMStdDev[i] = {11, 11};
    m.fMeasureData.f_hACSignal[i] = {1, 1};
  }
  // Only index 2 (harmonic 4) is recomputed. The other indices keep their sentinel values 7 to 11
  // even though their signals are set.
  m.fMeasureSetup.fACharmonics = 1 | (1 << 3);  // the fundamental's bit and harmonic 4
  ComputeACMoment(m, cal.Inputs());
  for (std::size_t i = 0; i < 9; ++i) {
    if (i == 2) {
      EXPECT_NE(r.f_hACMoment[i], 7);
      continue;
    }
    EXPECT_EQ(r.f_hACMoment[i], 7);
    EXPECT_EQ(r.f_hACPhase[i], 8);
    EXPECT_EQ(r.f_hACMomentRI[i].R, 9);
    EXPECT_EQ(r.f_hACMomentRawRI[i].R, 10);
    EXPECT_EQ(r.f_hACMStdDev[i].R, 11);
  }
}

TEST(AcMomentTest, FieldExtremesComeFromChannel3) {
  Calibrations cal;
  TVsmMeasurement m = AcPoint();
  // Only index 3 of the two field arrays is set. The test expects the minimum −3 from
  // fKelvraFields2 and the maximum 5 from fKelvraFields1.
  m.fMeasureData.fKelvraFields1[3] = 5;
  m.fMeasureData.fKelvraFields2[3] = -3;
  ComputeACMoment(m, cal.Inputs());
  EXPECT_EQ(m.fMeasureData.fMinField, -3);
  EXPECT_EQ(m.fMeasureData.fMaxField, 5);
}

TEST(AcMomentTest, TraceFollowsTheComputationSteps) {
  Calibrations cal;
  // Both trace flags are set, so the min/max line appears along with the step lines. Bit 1 adds
  // the harmonic-2 block.
  cal.debugMode = dc::kTraceSteps | dc::kTraceMinMax;
  TVsmMeasurement m = AcPoint();
  m.fMeasureSetup.fACharmonics = 1 << 1;
  ComputeACMoment(m, cal.Inputs());
  // The labels, spelling included, must match the trace exactly and in this order: the
  // fundamental's steps, then one block for harmonic 2.
  const std::vector<std::string> expected = {
      "Raw AC Signal", "Raw Std Dev", "Raw Cal Signal", "uncal susceptibliy raw)", "uncal susceptibliy corrected",
      "uncal susceptibliy/phase", "Frequency", "Drive Amplitude", "Coil", "Hardware", "Moment Calibration",
      "Moment raw ", "Image", "Image corrected", "Final moment moment ", "Final moment", "Std Dev",
      "Std V/V Std cV", "MinMax sample final AC", "Harmonic number/frequency", "Harmonic Raw AC Signal",
      "Harmonic Raw Std Dev", "Harmonic uncal susceptibliy raw)", "Harmonic uncal susceptibliy corrected",
      "Harmonic uncal susceptibliy/phase", "Harmonic Coil", "Harmonic Moment raw ", "Harmonic Image",
      "Harmonic Image corrected", "Harmonic Final moment moment ", "Harmonic Final moment", "Harmonic Std Dev",
      "Harmonic Std V/V Std cV"};
  EXPECT_EQ(moments_test::TraceLabels(*cal.lines), expected);
  // 0.223607 = |(0.2, −0.1)|, the signal over the calibration signal before any drive or
  // calibration factor is applied.
  EXPECT_EQ((*cal.lines)[5], "Phasor, uncal susceptibliy/phase, 0.223607, -26.5651");
  // Harmonic 2 at 2 × AcPoint's 1000 Hz.
  EXPECT_EQ((*cal.lines)[19], "Phasor, Harmonic number/frequency, 2, 2000");
}

}  // namespace
}  // namespace sorbex::ac
