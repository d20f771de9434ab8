/*
 * Computes the complex voltages at the lock-in inputs for the simulated AC module. Noiseless
 * places the sample from the motor's reported centre, or at the coil centre when there is no
 * motor. It then asks the sample model for its response at the platform's temperature and field,
 * and goes to Ac for AC modes or Dc for DC mode. Sample adds Gaussian noise to each channel and to
 * each enabled harmonic. Background and TrimReference pass their raw pick-ups through the same
 * wiring sign and front end as the channels, so they keep the channels' phase. Within this object,
 * the noise generator is the only member that changes after construction.
 */
#include "sim/instrument/SignalModel.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

#include "platform/Services.h"
#include "sim/instrument/VsmCalibration.h"

namespace sorbex::sim::instrument {
namespace {

using Complex = std::complex<double>;
// -kI * w turns a flux phasor into its EMF: the EMF is minus the flux's time derivative, and under
// V(t) = Re[V exp(iwt)] d/dt becomes multiplication by i w.
constexpr Complex kI(0, 1);
// The sample model gives moments in emu; 1 emu is 1e-3 A.m^2, so this brings them to SI before
// they multiply the coupling.
constexpr double kAm2PerEmu = 1e-3;
// B = mu0 H in vacuum makes 1 Oe of drive equal to 1e-4 T of flux density.
constexpr double kTeslaPerOe = 1e-4;
// Compared against the low two bits of the mode word: 2 selects the vibrating-sample path, and 0,
// 1 and 3 are AC.
constexpr int kModeDc = 2;

// A pure delay, as the phase lag exp(-i 2 pi f tau), times a one-pole low-pass 1/(1 + i f/fp). At
// f = fp the pole gives magnitude 1/sqrt(2) and -45 degrees. A pole of 0 skips the division.
Complex FrontEnd(const SignalSettings& s, double frequencyHz) {
  Complex f = std::polar(1.0, -2 * std::numbers::pi * frequencyHz * s.frontEndDelayS);
  if (s.frontEndPoleHz > 0) f /= Complex(1, frequencyHz / s.frontEndPoleHz);
  return f;
}

}  // namespace

// builtAtS_ is read here, so the background drift counts from construction. The noise is seeded
// from the settings, so the same seed with the same sequence of calls repeats the same noise.
SignalModel::SignalModel(const SignalSettings& settings, std::shared_ptr<const SampleModel> sample,
                         const modules::MotorMotionSource* motion, Reading temperatureK, Reading fieldOe,
                         const Coupling& coupling)
    : settings_(settings),
      sample_(std::move(sample)),
      motion_(motion),
      temperatureK_(std::move(temperatureK)),
      fieldOe_(std::move(fieldOe)),
      coupling_(coupling),
      builtAtS_(platform::ProcessClock().Seconds()),
      noise_(settings.seed) {}

// Positive when the sample is above the coil centre. Example: a motor centre of 38.1 mm, an offset
// of 2 mm and a coil centre of 40.1 mm give 0.
double SignalModel::SampleDeltaMm(double motorCentreMm) const {
  return motorCentreMm + settings_.sampleOffsetMm - settings_.coilCentreMm;
}

// Without a temperature callback the coilset is taken at 300 K plus the offset.
double SignalModel::CoilsetTemperatureK() {
  return (temperatureK_ ? temperatureK_() : 300) + settings_.coilsetTemperatureOffsetK;
}

modules::LockinSample SignalModel::Noiseless(const modules::LockinSettings& settings) const {
  modules::MotorMotion motion;
  // This default centre gives SampleDeltaMm = 0, which is the coil centre.
  motion.centreMm = settings_.coilCentreMm - settings_.sampleOffsetMm;
  if (motion_ != nullptr) motion = motion_->Motion();
  const double delta = SampleDeltaMm(motion.centreMm);
  SampleConditions conditions;
  conditions.temperatureK = temperatureK_ ? temperatureK_() : 300;
  conditions.fieldOe = fieldOe_ ? fieldOe_() : 0;
  // In DC mode the drive and frequency keep the SampleConditions defaults, because no AC field is
  // applied.
  const bool dc = (settings.mode & 3) == kModeDc;
  if (!dc) {
    conditions.driveOe = settings.driveOe;
    conditions.frequencyHz = settings.frequencyHz;
  }
  // Without a sample the response is default-constructed, so only the background and calibration
  // terms remain.
  const SampleResponse response = sample_ ? sample_->Respond(conditions) : SampleResponse{};
  return dc ? Dc(motion, delta, response) : Ac(settings, delta, response);
}

// Noise is drawn in a fixed order: ch1, ch2, then the enabled harmonics from 2 up. Each real and
// imaginary part is drawn separately with sigma noiseV. Changing the harmonic mask therefore
// shifts every later draw.
modules::LockinSample SignalModel::Sample(const modules::LockinSettings& settings) {
  modules::LockinSample s = Noiseless(settings);
  const double sigma = settings_.noiseV;
  auto add = [this, sigma](Complex& v) { v += Complex(noise_.Next(sigma), noise_.Next(sigma)); };
  add(s.ch1);
  add(s.ch2);
  for (int k = 2; k <= 10; ++k) {
    // Bit k-1 of the mask enables harmonic k, stored at index k-2. For example, harmonic 2 is bit
    // 1 and index 0.
    if ((settings.harmonicMask >> (k - 1)) & 1U) add(s.harmonics[static_cast<std::size_t>(k - 2)]);
  }
  return s;
}

Complex SignalModel::RawBackground(const modules::LockinSettings& settings) const {
  const SignalSettings& s = settings_;
  const double w = 2 * std::numbers::pi * settings.frequencyHz;
  // The drift grows linearly with the hours since construction. With D = 0.01 and 1800 s elapsed,
  // the factor is 1.005.
  const double drift = 1 + s.driftPerHour * (settings.timeS - builtAtS_) / 3600;
  // Complex(eta, -1) is mostly -i, the inductive quadrature, with eta as the in-phase part. It is
  // scaled by w times one half's area-turns times the drive in tesla, then by the imbalance.
  return s.imbalance * Complex(s.imbalanceInPhase, -1) * w * coupling_.HalfAreaTurns() * kTeslaPerOe *
         settings.driveOe * drift;
}

// Matches the background term of ch1 in Ac exactly, because the same common factor multiplies
// RawBackground there.
Complex SignalModel::Background(const modules::LockinSettings& settings) {
  return static_cast<double>(settings_.wiringSign) * FrontEnd(settings_, settings.frequencyHz) *
         RawBackground(settings);
}

// The module subtracts trim times this value from both channels; the common factor puts that
// correction in phase with the signal it cancels.
Complex SignalModel::TrimReference(const modules::LockinSettings& settings) {
  return static_cast<double>(settings_.wiringSign) * FrontEnd(settings_, settings.frequencyHz) *
         LockinSignal::TrimReference(settings);
}

modules::LockinSample SignalModel::Ac(const modules::LockinSettings& settings, double deltaMm,
                                      const SampleResponse& r) const {
  const SignalSettings& s = settings_;
  const double f = settings.frequencyHz;
  const double w = 2 * std::numbers::pi * f;
  const double h = settings.driveOe;
  // The calibration signal uses the static coupling at -CC/2, half a centre-to-centre distance
  // below the coil centre.
  const double bottom = coupling_.Static(-s.centerToCenterMm / 2);
  // The EMF of moment m at harmonic k is -i k w k_p(z) m. The pick-up delay enters as exp(-i k w
  // tau_c), so its phase grows with the harmonic.
  auto pickup = [&](int k, Complex momentEmu, double zMm) {
    return -kI * static_cast<double>(k) * w * coupling_.Static(zMm) * kAm2PerEmu * momentEmu *
           std::polar(1.0, -k * w * s.pickupDelayS);
  };
  const Complex sample = pickup(1, r.acMomentEmu, deltaMm);
  const Complex background = RawBackground(settings);
  // This term acts as an equivalent moment of K_eq * h emu, using the coupling at -CC/2.
  Complex calibration = -kI * w * bottom * kAm2PerEmu * s.calibrationEmuPerOe * h;
  if (s.kTermSensitivity != 0) {
    // Through the three positions the option corrects: 1 at either end, -R at the centre.
    const double u = deltaMm / (s.centerToCenterMm / 2);
    // With R = 0.15, u = 0.5 gives -0.15 + 1.15 * 0.25 = 0.1375.
    const double profile = -s.kTermRatio + (1 + s.kTermRatio) * u * u;
    // The added term scales the sample's fundamental EMF as if the sample sat at -CC/2.
    calibration += s.kTermSensitivity * profile * pickup(1, r.acMomentEmu, -s.centerToCenterMm / 2);
  }
  const Complex common = static_cast<double>(s.wiringSign) * FrontEnd(s, f);
  // Mode bit 0 clear keeps calCoilSign and bit 0 set negates it. So mode 0 with a coil sign of 1
  // adds the calibration, and mode 1 subtracts it.
  const double sense = static_cast<double>((settings.mode & 1) == 0 ? s.calCoilSign : -s.calCoilSign);
  modules::LockinSample out;
  out.ch1 = common * (sample + background);
  // ch2 - ch1 isolates the calibration coil's contribution.
  out.ch2 = out.ch1 + sense * common * calibration;
  for (int k = 2; k <= 10; ++k) {
    if (((settings.harmonicMask >> (k - 1)) & 1U) == 0) continue;
    // Each harmonic goes through the front end at k f, so the delay and the pole act at the
    // harmonic's own frequency. No background or calibration term enters the harmonics.
    Complex v = static_cast<double>(s.wiringSign) * FrontEnd(s, k * f) *
                pickup(k, r.harmonicsEmu[static_cast<std::size_t>(k - 2)], deltaMm);
    // Dividing by k cancels the k from pickup, so the magnitude tracks m_k itself.
    if (s.harmonicsDividedByK) v /= static_cast<double>(k);
    out.harmonics[static_cast<std::size_t>(k - 2)] = v;
  }
  return out;
}

modules::LockinSample SignalModel::Dc(const modules::MotorMotion& motion, double deltaMm,
                                      const SampleResponse& r) const {
  modules::LockinSample out;
  // Zero channels unless the motion state is 2, the amplitude exceeds 1e-6 mm and the frequency is
  // positive. The negated comparisons also reject NaN.
  if (motion.state != 2 || !(motion.amplitudeMm > 1e-6) || !(motion.frequencyHz > 0)) return out;
  // Only ch1 carries the DC EMF; ch2 and the harmonics stay default.
  out.ch1 = DcEmf(coupling_, r.dcMomentEmu, motion.amplitudeMm, motion.phaseRad, motion.frequencyHz, deltaMm);
  return out;
}

}  // namespace sorbex::sim::instrument
