// The lock-in's inputs: sample, background, calibration coil, electronics, noise, DC mode.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <algorithm>
#include <numbers>
#include <thread>
#include <vector>

#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/FixedMoment.h"
#include "sim/instrument/Paramagnet.h"
#include "sim/instrument/SignalModel.h"
#include "sim/instrument/VsmCalibration.h"

namespace sorbex::sim::instrument {
namespace {

using Complex = std::complex<double>;
// The coil centre-to-centre spacing in mm. ±kCc/2 = ±9.9568 mm are the bottom and top measuring
// positions used below.
constexpr double kCc = 19.9136;

// Returns whatever motion the test last wrote, so the DC-mode test can set state, amplitude,
// frequency and phase directly.
class FakeMotor final : public modules::MotorMotionSource {
 public:
  modules::MotorMotion motion;
  modules::MotorMotion Motion() const override { return motion; }
};

// The model reads temperature and field through lambdas that capture this, and holds the motor's
// address. A Rig must therefore stay where it was built, and is never copied or moved after
// construction.
struct Rig {
  FakeMotor motor;
  double temperature = 10;
  double field = 0;
  std::unique_ptr<SignalModel> model;

  Rig(SignalSettings s, std::shared_ptr<const SampleModel> sample) {
    s.sampleOffsetMm = 25;
    s.coilCentreMm = 40.1;
    model = std::make_unique<SignalModel>(s, std::move(sample), &motor, [this] { return temperature; },
                                          [this] { return field; });
    MoveTo(0);
  }
  // Puts the sample deltaMm from the coil centre.
  void MoveTo(double deltaMm) { motor.motion.centreMm = 40.1 - 25 + deltaMm; }
};

std::shared_ptr<const SampleModel> GdOxide() {
  ParamagnetParameters p;
  // 7.875 × 10e-3 / 362.5 × 2 ≈ 4.345e-4 emu K/Oe. At 10 K that gives chi = 4.345e-5, and 2.172e-4
  // emu under a 5 Oe drive.
  p.curieEmuKPerOe = 7.875 * 10e-3 / 362.5 * 2;
  return std::make_shared<Paramagnet>(p);
}

// Mode 0 is the default. Bit n-1 of the mask asks for harmonic n, as the harmonics test uses bit 2
// for the third.
modules::LockinSettings Ac(double drive, double frequency, int mode = 0, std::uint16_t mask = 0) {
  modules::LockinSettings s;
  s.driveOe = drive;
  s.frequencyHz = frequency;
  s.mode = mode;
  s.harmonicMask = mask;
  return s;
}

double PhaseDeg(Complex v) { return std::arg(v) * 180 / std::numbers::pi; }

TEST(SignalModelTest, GdOxideWorkedExample) {
  SignalSettings s;
  s.noiseV = 0;
  Rig rig(s, GdOxide());
  rig.MoveTo(-kCc / 2);
  const modules::LockinSample bottom = rig.model->Noiseless(Ac(5, 1000));
  rig.MoveTo(kCc / 2);
  const modules::LockinSample top = rig.model->Noiseless(Ac(5, 1000));
  // Three-point: the background cancels, the sample term is odd.
  const Complex signal = (bottom.ch1 - top.ch1) / 2.0;
  // ch2 differs from ch1 by the calibration coil's EMF alone, so the difference isolates it.
  const Complex cal = bottom.ch2 - bottom.ch1;
  EXPECT_NEAR(std::abs(signal), 1.057e-4, 2e-7);
  EXPECT_NEAR(std::abs(cal), 4.863e-4, 2e-7);
  EXPECT_NEAR(PhaseDeg(cal), -90, 1e-9);  // the wiring sign puts it near the option's -90.1
  const Complex ratio = signal / cal;
  EXPECT_NEAR(ratio.real(), 0.2172, 1e-4);
  EXPECT_NEAR(ratio.imag(), 0, 1e-12);
  // The option's moment: K_eq h conj(S / C).
  EXPECT_NEAR((2e-4 * 5 * std::conj(ratio)).real(), 2.17e-4, 1e-6);
}

// The expected sense is coilSign, negated in mode 1, and the calibration EMF's imaginary part must
// be -sense × 4.863e-4 V. For example, coil sign -1 in mode 1 gives sense +1.
TEST(SignalModelTest, CalibrationCoilSenseFollowsModeAndCoilSign) {
  struct Case {
    int coilSign;
    int mode;
    double sense;
  } cases[] = {{1, 0, 1}, {1, 1, -1}, {-1, 0, -1}, {-1, 1, 1}};
  for (const Case& c : cases) {
    SignalSettings s;
    s.noiseV = 0;
    s.calCoilSign = c.coilSign;
    Rig rig(s, GdOxide());
    const modules::LockinSample v = rig.model->Noiseless(Ac(5, 1000, c.mode));
    const Complex cal = v.ch2 - v.ch1;
    EXPECT_NEAR(cal.imag(), -c.sense * 4.863e-4, 2e-7) << c.coilSign << " " << c.mode;
  }
}

TEST(SignalModelTest, KTermAtTheThreePositions) {
  // The calibration coil's coupling to the sample: K S(bottom) at either end, -R K S(bottom) at
  // the centre, reversed with the coil.
  SignalSettings s;
  s.noiseV = 0;
  s.kTermSensitivity = 1.0 / 1210;
  s.kTermRatio = 0.15;
  Rig rig(s, GdOxide());
  rig.MoveTo(-kCc / 2);
  const Complex atBottom = rig.model->Noiseless(Ac(5, 1000)).ch1;
  SignalSettings plain = s;
  plain.kTermSensitivity = 0;
  Rig reference(plain, GdOxide());
  // The reference rig has no K term, so ch2 - ch1 there is the bare calibration term c. At delta 0
  // the coupling is zero, so its ch1 is background only.
  const Complex c = reference.model->Noiseless(Ac(5, 1000)).ch2 - reference.model->Noiseless(Ac(5, 1000)).ch1;
  reference.MoveTo(0);
  const Complex bg = reference.model->Noiseless(Ac(5, 1000)).ch1;
  const Complex sB = atBottom - bg;  // the sample's pick-up at the bottom
  struct Case {
    double delta;
    int mode;
    double profile;
  } cases[] = {{-kCc / 2, 0, 1}, {kCc / 2, 0, 1}, {0, 0, -0.15}, {-kCc / 2, 1, 1}};
  for (const Case& k : cases) {
    rig.MoveTo(k.delta);
    const modules::LockinSample v = rig.model->Noiseless(Ac(5, 1000, k.mode));
    // Mode 1 reverses the whole calibration term, including the K term. The profile is +1 at
    // either end and -kTermRatio at the centre.
    const Complex expected = (k.mode == 0 ? 1.0 : -1.0) * (c + k.profile * s.kTermSensitivity * sB);
    EXPECT_NEAR(std::abs(v.ch2 - v.ch1 - expected), 0, 1e-15) << k.delta << " " << k.mode;
  }
}

TEST(SignalModelTest, BackgroundThroughTheImbalance) {
  struct Case {
    double imbalance, drive, frequency, volts;
  } cases[] = {{0.005, 5, 1000, 1.22e-3}, {0.02, 10, 5000, 48.8e-3}};
  for (const Case& c : cases) {
    SignalSettings s;
    s.noiseV = 0;
    s.imbalance = c.imbalance;
    s.imbalanceInPhase = 0.03;
    Rig rig(s, std::make_shared<FixedMoment>(1e-3));  // no AC response
    const Complex bg = rig.model->Noiseless(Ac(c.drive, c.frequency)).ch1;
    EXPECT_NEAR(std::abs(bg), c.volts, c.volts * 2e-3);
    EXPECT_NEAR(std::fabs(bg.real() / bg.imag()), 0.03, 1e-12);  // the eddy-current part
  }
}

TEST(SignalModelTest, GradiometerShapeWithNoise) {
  // The fixed moment with a susceptibility, at the centre and half the coil spacing either side:
  // the sample term is odd in the position and the background common to all three.
  SignalSettings s;
  s.noiseV = 2e-7;
  s.seed = 7;
  Rig rig(s, std::make_shared<FixedMoment>(1e-3, 2e-4));
  // Averaging 400 noisy samples gives a standard error of 2e-7 / 20 = 1e-8 V, and every bound
  // below is three of those.
  constexpr int kSamples = 400;
  auto mean = [&rig](double delta) {
    rig.MoveTo(delta);
    Complex sum;
    for (int i = 0; i < kSamples; ++i) sum += rig.model->Sample(Ac(5, 1000)).ch1;
    return sum / static_cast<double>(kSamples);
  };
  const Complex bottom = mean(-kCc / 2), centre = mean(0), top = mean(kCc / 2);
  const double sigmaMean = 2e-7 / std::sqrt(kSamples);
  rig.MoveTo(0);
  const Complex background = rig.model->Noiseless(Ac(5, 1000)).ch1;  // k_p(0) = 0
  const Complex odd = (bottom - top) / 2.0;
  const Complex even = (bottom + top) / 2.0;
  // -i w k_p(bottom) m, m = 2e-4 emu/Oe x 5 Oe = 1e-6 A.m^2, times the wiring sign -1.
  const double kBottom = Coupling::Standard().Static(-kCc / 2);
  // 2π × 1000 Hz × k_p(bottom) × 1e-6 A·m², placed on the imaginary axis.
  const Complex expected = Complex(0, 2 * std::numbers::pi * 1000 * kBottom * 1e-6);
  EXPECT_NEAR(std::abs(odd - expected), 0, 3 * sigmaMean + 2e-9);
  EXPECT_NEAR(std::abs(even - background), 0, 3 * sigmaMean * std::sqrt(2.0));
  EXPECT_NEAR(std::abs(centre - background), 0, 3 * sigmaMean * std::sqrt(2.0));
  EXPECT_GT(std::abs(odd), 100 * sigmaMean);
}

// 5000 samples give 20000 values. Each must have mean 0, rms 1e-6 and about 0.27% beyond 3 sigma,
// as a Gaussian does. The same seed must repeat the values exactly and another seed must change
// them.
TEST(SignalModelTest, NoiseIsGaussianAndRepeatsWithTheSeed) {
  SignalSettings s;
  s.noiseV = 1e-6;
  s.imbalance = 0;
  auto draw = [&s](std::uint64_t seed) {
    s.seed = seed;
    Rig rig(s, std::make_shared<FixedMoment>(0));
    std::vector<double> values;
    for (int i = 0; i < 5000; ++i) {
      const modules::LockinSample v = rig.model->Sample(Ac(0, 1000));
      values.insert(values.end(), {v.ch1.real(), v.ch1.imag(), v.ch2.real(), v.ch2.imag()});
    }
    return values;
  };
  const std::vector<double> a = draw(11);
  double sum = 0, squares = 0;
  int beyond3 = 0;
  for (double v : a) {
    sum += v;
    squares += v * v;
    if (std::fabs(v) > 3e-6) ++beyond3;
  }
  const double n = static_cast<double>(a.size());
  EXPECT_NEAR(sum / n, 0, 3 * 1e-6 / std::sqrt(n));
  EXPECT_NEAR(std::sqrt(squares / n), 1e-6, 0.02e-6);
  EXPECT_NEAR(beyond3 / n, 0.0027, 0.0015);
  EXPECT_EQ(draw(11), a);
  EXPECT_NE(draw(12), a);
}

// Two threads take 500 samples each, against one model that took 1000 in sequence. Sorting both
// sets removes the unknown interleaving before comparing. Each jthread joins when the block
// closes.
TEST(SignalModelTest, ConcurrentCallersShareOneNoiseSequence) {
  // The module emulator's timers may sample from more than one thread: every deviate is drawn
  // once, so together they are the single-threaded sequence.
  SignalSettings s;
  s.noiseV = 1e-6;
  s.imbalance = 0;
  constexpr int kPerThread = 500;
  auto collect = [](SignalModel& model, std::vector<double>& out) {
    for (int i = 0; i < kPerThread; ++i) {
      const modules::LockinSample v = model.Sample(Ac(0, 1000));
      out.insert(out.end(), {v.ch1.real(), v.ch1.imag(), v.ch2.real(), v.ch2.imag()});
    }
  };
  Rig serial(s, std::make_shared<FixedMoment>(0));
  std::vector<double> expected;
  collect(*serial.model, expected);
  collect(*serial.model, expected);
  Rig shared(s, std::make_shared<FixedMoment>(0));
  std::vector<double> a, b;
  {
    std::jthread first([&] { collect(*shared.model, a); });
    std::jthread second([&] { collect(*shared.model, b); });
  }
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(a, expected);
}

// The front-end delay and pole act on both channels and cancel in the ratio. The pickup delay
// turns only the sample term, by -2π × 1000 × 2e-6 ≈ -0.01257 rad.
TEST(SignalModelTest, PickupDelayTurnsOnlyTheSample) {
  SignalSettings s;
  s.noiseV = 0;
  s.imbalance = 0;
  s.pickupDelayS = 2e-6;
  s.frontEndDelayS = 5e-6;
  s.frontEndPoleHz = 20000;
  Rig rig(s, GdOxide());
  rig.MoveTo(-kCc / 2);
  const modules::LockinSample v = rig.model->Noiseless(Ac(5, 1000));
  const Complex ratio = v.ch1 / (v.ch2 - v.ch1);  // the common front end cancels
  EXPECT_NEAR(std::abs(ratio), 0.2172, 1e-4);
  EXPECT_NEAR(std::arg(ratio), -2 * std::numbers::pi * 1000 * 2e-6, 1e-9);
}

// harmonics[1] is the third harmonic. When the module does not divide by k, the recovered moment
// comes out 3 times the true conjugate.
TEST(SignalModelTest, HarmonicsReadAsTheirOwnMoment) {
  // A Bean slab driven at its penetration field: the option's K a conj(S_k / C) at the bottom
  // position gives conj(m_k) when the module reports EMF / k, and k conj(m_k) otherwise.
  BeanParameters p;
  p.volumeCm3 = 0.02;
  p.criticalTemperatureK = 92;
  p.penetrationFieldOe = 50;
  auto sample = std::make_shared<BeanSuperconductor>(p);
  const SampleResponse truth = sample->Respond({10, 0, 5, 1000});
  // Harmonic 3 only (bit 2); h / H* = 5 / 40.4.
  for (bool divided : {true, false}) {
    SignalSettings s;
    s.noiseV = 0;
    s.harmonicsDividedByK = divided;
    Rig rig(s, sample);
    rig.MoveTo(-kCc / 2);
    const modules::LockinSample v = rig.model->Noiseless(Ac(5, 1000, 0, 1U << 2));
    const Complex cal = v.ch2 - v.ch1;
    const Complex m3 = 2e-4 * 5 * std::conj(v.harmonics[1] / cal);
    const Complex expected = (divided ? 1.0 : 3.0) * std::conj(truth.harmonicsEmu[1]);
    EXPECT_GT(std::abs(expected), 0);
    EXPECT_NEAR(std::abs(m3 - expected), 0, 1e-9 * std::abs(expected) + 1e-15) << divided;
    EXPECT_EQ(v.harmonics[0], Complex(0, 0));  // not requested
  }
}

// Mode 2 is DC. Motor state 1 (holding) gives zero signal. In state 2 the motion is fed through
// OptionDcMoment, which must give a 1e-3 emu moment on the imaginary axis. A 2 mm offset reads
// 0.981 of the centred value, and zero amplitude gives exactly zero.
TEST(SignalModelTest, DcModeFollowsTheMotor) {
  SignalSettings s;
  s.noiseV = 0;
  Rig rig(s, std::make_shared<FixedMoment>(1e-3));
  modules::LockinSettings dc;
  dc.mode = 2;
  dc.frequencyHz = 40;
  rig.motor.motion.state = 1;
  EXPECT_EQ(rig.model->Noiseless(dc).ch1, Complex(0, 0));  // holding still
  rig.motor.motion.state = 2;
  rig.motor.motion.amplitudeMm = 2;
  rig.motor.motion.frequencyHz = 39.99232;
  rig.motor.motion.phaseRad = -75 * std::numbers::pi / 180;
  const modules::LockinSample v = rig.model->Noiseless(dc);
  EXPECT_EQ(v.ch2, Complex(0, 0));
  const Coupling& k = Coupling::Standard();
  const Complex a = std::polar(2.0, rig.motor.motion.phaseRad) * AmplitudeCorrection(k, 2);
  const Complex m = OptionDcMoment(v.ch1, a, 39.99232, SystemCalibration(k));
  EXPECT_NEAR(m.imag(), 1e-3, 1e-9);
  EXPECT_NEAR(m.real(), 0, 1e-9);
  // A sample 2 mm off the centre reads less.
  rig.motor.motion.amplitudeMm = 1;
  const Complex centred = rig.model->Noiseless(dc).ch1;
  rig.MoveTo(2);
  EXPECT_NEAR(std::abs(rig.model->Noiseless(dc).ch1 / centred), 0.981, 1e-3);
  rig.motor.motion.amplitudeMm = 0;
  EXPECT_EQ(rig.model->Noiseless(dc).ch1, Complex(0, 0));
}

// The coilset temperature is the platform temperature plus the offset: 4.5 + 0.25 = 4.75 K.
TEST(SignalModelTest, CoilsetTemperatureIsThePlatformsPlusOffset) {
  SignalSettings s;
  s.coilsetTemperatureOffsetK = 0.25;
  Rig rig(s, GdOxide());
  rig.temperature = 4.5;
  EXPECT_DOUBLE_EQ(rig.model->CoilsetTemperatureK(), 4.75);
}

}  // namespace
}  // namespace sorbex::sim::instrument
