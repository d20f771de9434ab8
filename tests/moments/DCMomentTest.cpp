/*
 * Drives ComputeDCMoment over a DC point from DcPoint with default calibrations, then changes one
 * input at a time. The inputs varied are calibration factors, delay, shrinkage, small amplitudes,
 * measure and locate types, invalid records, unusable inputs, motor masses and the image
 * correction. Each call returns a MomentOutcome whose result says whether the moment was computed,
 * refused or left alone as invalid, together with a refusal reason and a bit set of notes. The
 * moment itself is written into fMeasureResults. Separate tests cover MomentNotices, which shows
 * each note once until Reset, and the phasor trace lines that the computation posts under the
 * debug mask.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MomentFixture.h"
#include "dc/DCMoment.h"
#include "dc/ResponseModels.h"

namespace sorbex::dc {
namespace {

using moments_test::Calibrations;
using moments_test::DcPoint;

TEST(DCMomentTest, WorkedExampleGivesMinus0025Emu) {
  Calibrations cal;
  cal.motor.MassArmature = 0;  // no motion amplitude correction
  TVsmMeasurement m = DcPoint();
  // A signal of 0.2 V, an amplitude of 2 mm and a frequency of 40 Hz give -0.0025 once the masses
  // no longer correct the amplitude.
  const MomentOutcome outcome = ComputeDCMoment(m, cal.Inputs());
  EXPECT_EQ(outcome.result, kMomentComputed);
  EXPECT_TRUE(outcome.reason.empty());
  EXPECT_TRUE(m.fMeasureData.fValid);
  const auto& r = m.fMeasureResults;
  // The default board response is 1 - 4e-7 i, hence the tolerance.
  EXPECT_NEAR(r.fMoment, -0.0025, 0.0025 * 1e-6);
  EXPECT_NEAR(r.fMomentQ, 0, 0.0025 * 1e-6);
  EXPECT_NEAR(r.fMomentRawRI.R, -0.0025, 0.0025 * 1e-6);
  EXPECT_NEAR(r.fMomentRawRI.I, 0, 0.0025 * 1e-6);
  // fMomentRI is the raw moment turned a quarter turn. Its imaginary part is the in-phase moment
  // and its real part is the negated quadrature, so (R, I) = (-fMomentQ, fMoment).
  EXPECT_EQ(r.fMomentRI.I, r.fMoment);
  EXPECT_EQ(r.fMomentRI.R, -r.fMomentQ);
  // |K| = 1 / (2 mm x 40 Hz); |std| = 0.005 V.
  EXPECT_NEAR(r.fMStdDev, 0.005 / 80, 1e-12);
}

TEST(DCMomentTest, DefaultMassesCorrectTheAmplitudeBy0996778At40Hz) {
  Calibrations cal;
  TVsmMeasurement m = DcPoint();
  ComputeDCMoment(m, cal.Inputs());
  // With the default masses the amplitude is scaled by 0.9967779288123647 at 40 Hz, so the moment
  // is the uncorrected -0.0025 divided by that factor.
  EXPECT_NEAR(m.fMeasureResults.fMoment, -0.0025 / 0.9967779288123647, 0.0025 * 1e-6);
}

TEST(DCMomentTest, DelayCalibrationAndShrinkageEnterTheMoment) {
  Calibrations cal;
  cal.motor.MassArmature = 0;
  cal.coil->Delay = 1.0 / 160;  // a quarter turn at 40 Hz: H = -i
  cal.coil->DCMomentCalFactor = {2, 0};
  cal.coil->Shrinkage = 1;
  TVsmMeasurement m = DcPoint();
  m.fMeasureData.fKelvraFields1[2] = 90;
  m.fMeasureData.fKelvraFields2[2] = 110;  // T = 100 K
  // The field is set as well, so the image correction has both temperature and field and is not
  // skipped.
  m.fMeasureData.fField = 0;
  ComputeDCMoment(m, cal.Inputs());
  // K x s = (-i / 2 / 40 x 2) x (0, -0.2) = -0.005 (about), times the shrinkage at 100 K.
  const double shrinkage = 0.9917697842770371;
  EXPECT_NEAR(m.fMeasureResults.fMomentRI.R, -0.005 * shrinkage, 0.005 * 1e-6);
  EXPECT_NEAR(m.fMeasureResults.fMomentRI.I, 0, 0.005 * 1e-6);
  // The raw moment (0, 0.005) is taken before the quarter turn and the shrinkage. Those two steps
  // then give fMomentRI = (-0.005 x shrinkage, 0).
  EXPECT_NEAR(m.fMeasureResults.fMomentRawRI.I, 0.005, 0.005 * 1e-6);
}

TEST(DCMomentTest, AmplitudeBelow004MmIsReplacedSoTheMomentStaysFinite) {
  Calibrations cal;
  cal.motor.MassArmature = 0;  // no motion amplitude correction: the moment goes as 1 / amplitude
  // Ten times the replacement (0.04 mm at 15 degrees), itself above 0.04 mm and so taken as it is.
  TVsmMeasurement reference = DcPoint();
  reference.fMeasureData.fAmplitude = {0.38636, 0.10352};
  ASSERT_EQ(ComputeDCMoment(reference, cal.Inputs()).result, kMomentComputed);
  // Both small amplitudes, exact zero included, are replaced by the same value. Each must
  // therefore give exactly ten times the reference moment instead of an infinite one.
  const TComplex expected = reference.fMeasureResults.fMomentRI * TComplex{10, 0};
  for (const TComplex& small : {TComplex{0, 0}, TComplex{0.01, -0.02}}) {
    TVsmMeasurement m = DcPoint();
    m.fMeasureData.fAmplitude = small;
    EXPECT_EQ(ComputeDCMoment(m, cal.Inputs()).result, kMomentComputed);
    const TComplex moment = m.fMeasureResults.fMomentRI;
    EXPECT_NEAR(moment.R, expected.R, expected.Magnitude() * 1e-12);
    EXPECT_NEAR(moment.I, expected.I, expected.Magnitude() * 1e-12);
  }
}

struct OmegaCase {
  int measureType;
  int locateType;
  double scale;  // the moment relative to a DC point's
};

class OmegaTest : public ::testing::TestWithParam<OmegaCase> {};

TEST_P(OmegaTest, OnlyMotionPointsDivideByTheFrequency) {
  Calibrations cal;
  TVsmMeasurement dc = DcPoint();
  ComputeDCMoment(dc, cal.Inputs());
  TVsmMeasurement m = DcPoint();
  m.fMeasureSetup.fMeasureType = GetParam().measureType;
  m.fMeasureSetup.fLocateType = GetParam().locateType;
  ComputeDCMoment(m, cal.Inputs());
  EXPECT_NEAR(m.fMeasureResults.fMoment, dc.fMeasureResults.fMoment * GetParam().scale, 1e-15);
}

// Scale 1 marks a point that divides by the 40 Hz frequency as the DC point does. Scale 40 marks
// one that skips the division. The cases show the skip for measure type 1 and for measure type 3
// with locate type 1, but not for measure type 3 with locate type 3.
INSTANTIATE_TEST_SUITE_P(Values, OmegaTest,
                         ::testing::Values(OmegaCase{2, 0, 1}, OmegaCase{3, 3, 1}, OmegaCase{3, 1, 40},
                                           OmegaCase{1, 0, 40}));

TEST(DCMomentTest, InvalidRecordIsLeftAlone) {
  Calibrations cal;
  TVsmMeasurement m = DcPoint();
  m.fMeasureData.fValid = false;
  // This field reading would set fMinField on a valid point, as the field-extremes cases show.
  // Here it proves that an invalid record is not touched at all.
  m.fMeasureData.fKelvraFields1[3] = 100;
  const MomentOutcome outcome = ComputeDCMoment(m, cal.Inputs());
  EXPECT_EQ(outcome.result, kMomentNotValid);
  EXPECT_EQ(m.fMeasureResults.fMoment, NotSetValue);
  EXPECT_EQ(m.fMeasureData.fMinField, NotSetValue);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 0);
}

struct FieldCase {
  double before;
  double after;
  double minimum;
  double maximum;
};

class FieldExtremesTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldExtremesTest, FieldExtremesIgnoreUnsetChannels) {
  Calibrations cal;
  TVsmMeasurement m = DcPoint();
  m.fMeasureData.fKelvraFields1[3] = GetParam().before;
  m.fMeasureData.fKelvraFields2[3] = GetParam().after;
  ComputeDCMoment(m, cal.Inputs());
  EXPECT_EQ(m.fMeasureData.fMinField, GetParam().minimum);
  EXPECT_EQ(m.fMeasureData.fMaxField, GetParam().maximum);
}

// Unset channels are dropped from the extremes. If both channels are unset, the extremes stay
// NotSetValue.
INSTANTIATE_TEST_SUITE_P(Values, FieldExtremesTest,
                         ::testing::Values(FieldCase{100, 50, 50, 100}, FieldCase{-5, 5, -5, 5},
                                           FieldCase{NotSetValue, 7, 7, 7}, FieldCase{8, NotSetValue, 8, 8},
                                           FieldCase{NotSetValue, NotSetValue, NotSetValue, NotSetValue}));

// Each case spoils one input; the moment must not pass for a valid one.
struct RefusalCase {
  const char* name;
  void (*spoil)(Calibrations&, TVsmMeasurement&);
  const char* reason;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, UnusableInputMakesThePointInvalid) {
  Calibrations cal;
  TVsmMeasurement m = DcPoint();
  // The field is set before the spoil, so the check on fMinField shows that the field extremes are
  // still written when the moment is refused.
  m.fMeasureData.fKelvraFields1[3] = 10;
  GetParam().spoil(cal, m);
  const MomentOutcome outcome = ComputeDCMoment(m, cal.Inputs());
  EXPECT_EQ(outcome.result, kMomentRefused);
  EXPECT_EQ(outcome.reason, GetParam().reason);
  EXPECT_FALSE(m.fMeasureData.fValid);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, kStatusMomentUndefined);
  EXPECT_EQ(m.fMeasureData.fMinField, 10);
}

constexpr const char* kNoFrequency = "Moment not computed: the motion frequency is not available";
constexpr const char* kNoAmplitude = "Moment not computed: the motion amplitude is not available";

// Zero, negative, NaN, unset and infinite frequencies all count as unavailable, the infinite one
// even for measure type 3. The product of 1e300 by 1e300 overflows to infinity and is refused
// after the fact. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusalTest,
    ::testing::Values(
        RefusalCase{"FrequencyZero", [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fFrequency = 0; },
                    kNoFrequency},
        RefusalCase{"FrequencyNegative", [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fFrequency = -40; },
                    kNoFrequency},
        RefusalCase{"FrequencyNaN", [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fFrequency = std::nan(""); },
                    kNoFrequency},
        RefusalCase{"FrequencyUnset",
                    [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fFrequency = NotSetValue; }, kNoFrequency},
        RefusalCase{"LocateFrequencyInfinite",
                    [](Calibrations&, TVsmMeasurement& m) {
                      m.fMeasureSetup.fMeasureType = 3;
                      m.fMeasureData.fFrequency = INFINITY;
                    },
                    kNoFrequency},
        RefusalCase{"AmplitudeUnset",
                    [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fAmplitude = NotSetComplex; }, kNoAmplitude},
        RefusalCase{"AmplitudeNaN",
                    [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fAmplitude = {std::nan(""), 0}; },
                    kNoAmplitude},
        RefusalCase{"SignalUnset", [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fSignal = NotSetComplex; },
                    "Moment not computed: the pick-up signal is not available"},
        RefusalCase{"AmplitudeTableGivesZero",
                    [](Calibrations& c, TVsmMeasurement&) {
                      c.coil->AmplitudeCorrection.Parse("0,0,100,0");
                      c.coil->AmplitudeCorrection.Validate();
                    },
                    "Moment not computed: the corrected motion amplitude is 0"},
        RefusalCase{"SystemGainZero", [](Calibrations& c, TVsmMeasurement&) { c.sorbex.SystemGain = 0; },
                    "Moment not computed: the pick-up response is 0"},
        RefusalCase{"CalibrationZero", [](Calibrations& c, TVsmMeasurement&) { c.coil->DCMomentCalFactor = {0, 0}; },
                    "Moment not computed: the SYSTEM CALIBRATION is 0"},
        RefusalCase{"SignalInfinite",
                    [](Calibrations&, TVsmMeasurement& m) { m.fMeasureData.fSignal = {INFINITY, 0}; },
                    "Moment not computed: the pick-up signal is not available"},
        RefusalCase{"ResultOverflows",
                    [](Calibrations& c, TVsmMeasurement& m) {
                      c.coil->DCMomentCalFactor = {1e300, 0};
                      m.fMeasureData.fSignal = {1e300, 0};
                    },
                    "Moment not computed: the result is not a finite number"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

TEST(DCMomentTest, MotorMassesNotAbove0GiveNoCorrectionAndANote) {
  Calibrations cal;
  cal.motor.MassArmature = 0;
  cal.motor.MassMagnet = 0;
  TVsmMeasurement m = DcPoint();
  const MomentOutcome outcome = ComputeDCMoment(m, cal.Inputs());
  EXPECT_EQ(outcome.result, kMomentComputed);
  EXPECT_TRUE(m.fMeasureData.fValid);
  // Masses not above zero skip the motion correction and only raise a note. The moment therefore
  // equals the uncorrected -0.0025, and the point stays valid.
  EXPECT_NE(outcome.notes & kNoteMotorMassesInvalid, 0u);
  EXPECT_NEAR(m.fMeasureResults.fMoment, -0.0025, 0.0025 * 1e-6);
}

TEST(DCMomentTest, UnsetTemperatureOrFieldSkipsTheImageCorrectionWithANote) {
  Calibrations cal;
  cal.coil->ImageRatio = 4;
  TVsmMeasurement withImage = DcPoint();
  // Only the after-channel temperature is set here, and that is enough to give the point a
  // temperature for the image correction.
  withImage.fMeasureData.fKelvraFields2[2] = 10;
  withImage.fMeasureData.fField = 0;
  const MomentOutcome corrected = ComputeDCMoment(withImage, cal.Inputs());
  EXPECT_EQ(corrected.notes & kNoteImageSkipped, 0u);

  TVsmMeasurement noTemperature = DcPoint();
  noTemperature.fMeasureData.fField = 0;
  TVsmMeasurement noField = DcPoint();
  noField.fMeasureData.fKelvraFields2[2] = 10;
  for (TVsmMeasurement* m : {&noTemperature, &noField}) {
    const MomentOutcome outcome = ComputeDCMoment(*m, cal.Inputs());
    EXPECT_EQ(outcome.result, kMomentComputed);
    EXPECT_NE(outcome.notes & kNoteImageSkipped, 0u);
    // Without shrinkage or image the moment is the raw moment turned back: (-raw.I, raw.R).
    EXPECT_EQ(m->fMeasureResults.fMomentRI.R, -m->fMeasureResults.fMomentRawRI.I);
    EXPECT_EQ(m->fMeasureResults.fMomentRI.I, m->fMeasureResults.fMomentRawRI.R);
  }
  // The image correction divides the moment by ImageResponse for this point's values. So the
  // uncorrected noField moment divided by that response must match withImage.
  const TComplex image = ImageResponse(*cal.coil, 0, 10, 40);
  const TComplex expected = noField.fMeasureResults.fMomentRI / image;
  EXPECT_NEAR(withImage.fMeasureResults.fMomentRI.R, expected.R, 1e-15);
  EXPECT_NEAR(withImage.fMeasureResults.fMomentRI.I, expected.I, 1e-15);
}

TEST(DCMomentTest, NotesAreShownOncePerRun) {
  MomentNotices notices;
  // Fresh returns the texts of notes not yet shown since construction or the last Reset. The first
  // call gives one text, a repeat gives none, and a mixed mask gives only the new note.
  EXPECT_EQ(notices.Fresh(kNoteImageSkipped).size(), 1u);
  EXPECT_TRUE(notices.Fresh(kNoteImageSkipped).empty());
  EXPECT_EQ(notices.Fresh(kNoteImageSkipped | kNoteMotorMassesInvalid),
            MomentNoteTexts(kNoteMotorMassesInvalid));
  notices.Reset();
  EXPECT_EQ(notices.Fresh(kNoteImageSkipped), MomentNoteTexts(kNoteImageSkipped));
  EXPECT_TRUE(MomentNoteTexts(0).empty());
}

TEST(DCMomentTest, TraceFollowsTheComputationSteps) {
  Calibrations cal;
  cal.debugMode = kTraceSteps | kTraceMinMax;
  TVsmMeasurement m = DcPoint();
  ComputeDCMoment(m, cal.Inputs());
  // The labels follow the order of the steps: raw signal, then amplitude, omega, coil, board and
  // calibration, then the raw moment, shrinkage and image. The final MinMax line is added by
  // kTraceMinMax.
  const std::vector<std::string> expected = {
      "Raw Signal", "Rotated signal", "Raw Std Dev", "Raw Amplitude", "Amplitude correction", "A x Amplitude",
      "Signal Correction", "S x Amplitude", "Omega", "Coil", "Board", "Hardware", "Moment Calibration",
      "HW / Amplitude", "result / omega", "result x calib", "result x signal", "Moment raw ", "Moment raw trans",
      "Shrinkage", "Image", "Moment ", "MinMax sample final DC"};
  EXPECT_EQ(moments_test::TraceLabels(*cal.lines), expected);
  // Each line reads "Phasor, label, real, imaginary", so the raw signal (0.2, 0) prints as 0.2, 0.
  EXPECT_EQ(cal.lines->front(), "Phasor, Raw Signal, 0.2, 0");
}

TEST(DCMomentTest, TraceMaskSelectsTheLines) {
  Calibrations cal;
  cal.debugMode = kTraceMinMax;
  TVsmMeasurement m = DcPoint();
  m.fMeasureData.fMinTemperature = 9.5;
  m.fMeasureData.fMaxTemperature = 10.25;
  ComputeDCMoment(m, cal.Inputs());
  // With only kTraceMinMax set, the single line carries the record's minimum and maximum
  // temperature.
  EXPECT_EQ(*cal.lines, std::vector<std::string>{"Phasor, MinMax sample final DC, 9.5, 10.25"});
  cal.lines->clear();
  // Inputs() copies debugMode when it is called, so this change takes effect on the next call.
  cal.debugMode = 0;
  ComputeDCMoment(m, cal.Inputs());
  EXPECT_TRUE(cal.lines->empty());
}

}  // namespace
}  // namespace sorbex::dc
