// A scan's moments: a DC scan's read as the DC measurement's own, an AC scan's against its
// calibration signal.
#include <gtest/gtest.h>

#include "dc/DCMoment.h"
#include "locate/ScanMoments.h"

namespace sorbex::locate {
namespace {

// The DC conversion built for 40 Hz and amplitude 1.5 must give the same moment as ComputeDCMoment
// on a measurement carrying that frequency, amplitude and signal. It is checked for a real, a
// purely imaginary and a mixed phasor.
TEST(ScanMomentsTest, ADcScanReadsAsTheDcMeasurement) {
  config::TCoilCalibration coil;
  coil.DCMomentCalFactor = {10853.242, 0};
  const config::TMotorCalibration motor;
  const config::TSorbexCalibration sorbex;
  const DcScanConversion convert(coil, motor, sorbex, 40, 1.5);
  ASSERT_TRUE(convert.Usable());
  for (const Phasor v : {Phasor(1e-4, 0), Phasor(0, -3e-5), Phasor(2e-5, 7e-6)}) {
    SCOPED_TRACE(testing::Message() << v);
    dc::TVsmMeasurement m;
    m.fMeasureSetup.fMeasureType = 3;
    m.fMeasureSetup.fLocateType = 3;
    m.fMeasureData.fValid = true;
    m.fMeasureData.fFrequency = 40;
    m.fMeasureData.fAmplitude = {1.5, 0};
    m.fMeasureData.fSignal = {v.real(), v.imag()};
    ASSERT_EQ(dc::ComputeDCMoment(m, {coil, motor, sorbex}).result, dc::kMomentComputed);
    // "M.in" is the measurement's moment, "M.quad" its quadrature moment.
    EXPECT_NEAR(convert(v).real(), m.fMeasureResults.fMoment, 1e-12);
    EXPECT_NEAR(convert(v).imag(), m.fMeasureResults.fMomentQ, 1e-12);
  }
}

// With a zero DCMomentCalFactor the conversion reports itself unusable, and every phasor then
// converts to zero.
TEST(ScanMomentsTest, WithoutACalibrationEveryDcMomentIsZero) {
  config::TCoilCalibration coil;
  coil.DCMomentCalFactor = {0, 0};
  const DcScanConversion convert(coil, {}, {}, 40, 1);
  EXPECT_FALSE(convert.Usable());
  EXPECT_EQ(convert(Phasor(1e-4, 2e-4)), Phasor(0, 0));
}

TEST(ScanMomentsTest, AnAcScanDividesByItsCalibrationSignal) {
  // The expected value is signal / calibration signal × 10 × 2, that is ×20. A zero calibration
  // signal gives 0, not an infinite or NaN moment.
  EXPECT_EQ(AcScanMoment({2e-5, 1e-5}, {0, 4e-5}, 10, {2, 0}), Phasor(2e-5, 1e-5) / Phasor(0, 4e-5) * 20.0);
  EXPECT_EQ(AcScanMoment({2e-5, 1e-5}, {0, 0}, 10, {2, 0}), Phasor(0, 0));
}

}  // namespace
}  // namespace sorbex::locate
