/*
 * Checks the complex arithmetic, the split into magnitude and phase, and the defaults of a freshly
 * built measurement record. The arithmetic and phase cases pin exact numbers. The unset cases use
 * sentinel outputs to show that nothing was written. The record test lists each field that starts
 * unset, at zero or at a fixed value.
 */
#include <gtest/gtest.h>

#include "dc/TComplex.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::dc {
namespace {

TEST(ComplexTest, ProductQuotientAndDifference) {
  const TComplex a{1, 2};
  const TComplex b{3, -4};
  // Worked: (1+2i)(3-4i) = 3 - 4i + 6i + 8 = 11 + 2i. Dividing back by b must recover a, and
  // |3-4i| = 5.
  const TComplex p = a * b;
  EXPECT_DOUBLE_EQ(p.R, 11);
  EXPECT_DOUBLE_EQ(p.I, 2);
  const TComplex q = p / b;
  EXPECT_DOUBLE_EQ(q.R, 1);
  EXPECT_DOUBLE_EQ(q.I, 2);
  const TComplex d = a - b;
  EXPECT_DOUBLE_EQ(d.R, -2);
  EXPECT_DOUBLE_EQ(d.I, 6);
  EXPECT_DOUBLE_EQ(b.Magnitude(), 5);
  EXPECT_DOUBLE_EQ(b.Conj().I, 4);
}

TEST(ComplexTest, QuotientByZeroIsZero) {
  // Dividing by a zero divisor gives (0, 0) for every dividend, even zero itself and a value near
  // the edge of the double range, so no infinity or NaN comes out.
  for (const TComplex& a : {TComplex{1, 2}, TComplex{0, 0}, TComplex{-1e300, 5}}) {
    const TComplex q = a / TComplex{0, 0};
    EXPECT_EQ(q.R, 0);
    EXPECT_EQ(q.I, 0);
  }
}

struct PhaseCase {
  TComplex z;
  double magnitude;
  double phase;
};

class PhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTest, PhaseLiesInMinus90To270) {
  double magnitude = -1;
  double phase = -1;
  // The outputs start at -1, so a call that wrote nothing would fail every case, the (0, 0) case
  // included.
  MagnitudeAndPhase(GetParam().z, magnitude, phase);
  EXPECT_NEAR(magnitude, GetParam().magnitude, 1e-12);
  EXPECT_NEAR(phase, GetParam().phase, 1e-9);
}

// The phase is in degrees and wraps into -90 to 270. (-1, -1) gives 225 rather than -135. (-1,
// -1e-9), just under the negative real axis, gives a hair above 180 rather than about -180. (0, 0)
// gives magnitude 0 and phase 0.
INSTANTIATE_TEST_SUITE_P(Values, PhaseTest,
                         ::testing::Values(PhaseCase{{1, 0}, 1, 0}, PhaseCase{{0, 1}, 1, 90}, PhaseCase{{-1, 0}, 1, 180},
                                           PhaseCase{{0, -1}, 1, -90}, PhaseCase{{1, -1}, std::sqrt(2.0), -45},
                                           PhaseCase{{-1, -1}, std::sqrt(2.0), 225},
                                           PhaseCase{{-1, -1e-9}, 1, 180.0 + 1e-9 * 180 / 3.141592653589793},
                                           PhaseCase{{0.4, -0.2}, 0.4472135955, -26.56505117707799},
                                           PhaseCase{{0, 0}, 0, 0}));

TEST(ComplexTest, UnsetPartLeavesMagnitudeAndPhase) {
  // If either part is NotSetValue, both outputs keep their earlier values, and the sentinels 7 and
  // 8 detect any write.
  for (const TComplex& z : {TComplex{NotSetValue, 1}, TComplex{1, NotSetValue}, NotSetComplex}) {
    double magnitude = 7;
    double phase = 8;
    MagnitudeAndPhase(z, magnitude, phase);
    EXPECT_EQ(magnitude, 7);
    EXPECT_EQ(phase, 8);
  }
}

TEST(MeasurementRecordTest, NewRecordHasTheCreateValues) {
  const TVsmMeasurement m;
  const auto& s = m.fMeasureSetup;
  const auto& d = m.fMeasureData;
  const auto& r = m.fMeasureResults;
  EXPECT_TRUE(m.fInteractive);
  EXPECT_EQ(m.fCenter, NotSetValue);
  EXPECT_EQ(s.fMeasureType, 2);
  EXPECT_EQ(s.fDataFlags, 7);
  EXPECT_EQ(s.fRepetitions, 1);
  EXPECT_EQ(s.fAutorangeMode, 1);
  EXPECT_EQ(s.fFixedGain, 1);
  EXPECT_EQ(s.fACharmonics, 0);
  EXPECT_FALSE(d.fValid);
  // Measured quantities and results start at NotSetValue, while the counters and AC fields checked
  // below start at 0.
  for (double v : {d.fTime, d.fTemperature, d.fField, d.fPosition, d.fFrequency, d.fCurrentPP, d.fCurrent,
                   d.fMinTemperature, d.fMaxTemperature, d.fMinField, d.fMaxField, d.fMaxPickupSignal,
                   d.fMaxCalibSignal, r.fMStdDev, r.fMoment, r.fMomentQ}) {
    EXPECT_EQ(v, NotSetValue);
  }
  for (const TComplex& z : {d.fSignal, d.fSignalStd, d.fSignal_ch2, d.fAmplitude, d.fAmplitude2, r.fMomentRI,
                            r.fMomentRawRI}) {
    EXPECT_FALSE(z.IsSet());
  }
  for (std::size_t i = 0; i < d.fKelvraFields1.size(); ++i) {
    EXPECT_EQ(d.fKelvraFields1[i], NotSetValue);
    EXPECT_EQ(d.fKelvraFields2[i], NotSetValue);
  }
  EXPECT_EQ(d.fReadings, NotSetInt);
  EXPECT_EQ(d.fGain, 1);
  EXPECT_EQ(r.fMeasureStatus, 0);
  EXPECT_TRUE(r.fComment.empty());
  EXPECT_EQ(d.fChamberTemp, 0);
  EXPECT_EQ(d.fACActualFrequency, 0);
  EXPECT_EQ(r.fACMoment, 0);
  EXPECT_EQ(r.fMomentRI_ch2.R, 0);
}

}  // namespace
}  // namespace sorbex::dc
