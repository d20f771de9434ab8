#pragma once
// The voltages at the lock-in's inputs: a point sample on the axis of the second-order
// gradiometer, the drive leaking through the gradiometer's imbalance, the calibration coil and
// noise (AC modes); the vibrating sample (DC mode). Input-referred, V(t) = Re[V exp(iwt)].
//
// AC, sample at delta from the coil centre, moment m_k (A.m^2 = 1e-3 emu) at harmonic k:
//   S_k = -i k w k_p(delta) m_k exp(-i k w tau_c)        (divided by k when so configured)
//   bg  = eps (eta - i) w NA 1e-4 h (1 + D t/3600)        (NA: area-turns of one half, m^2; D the
//                                                         drift per hour, t seconds since built)
//   C   = -i w k_p(-CC/2) 1e-3 K_eq h + K-term            (calibration coil)
//   ch1 = s F (S_1 + bg),  ch2 = ch1 +/- s F C            (+ in mode 0 for a coil sign of +1)
// with s the wiring sign and F the front end common to both channels. DC: see VsmCalibration.h.
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/instrument/Coupling.h"
#include "sim/instrument/GaussianNoise.h"
#include "sim/instrument/SampleModel.h"
#include "sim/modules/LockinSignal.h"
#include "sim/modules/MotorMotion.h"

namespace sorbex::sim::instrument {

struct SignalSettings {
  double sampleOffsetMm = 0;         // the sample above the holder tip (the truth)
  double coilCentreMm = 40.1;        // coil centre above the chamber floor
  double centerToCenterMm = 19.9136;
  double noiseV = 1e-7;              // per sub-sample and component, input-referred
  std::uint64_t seed = 1;
  double imbalance = 0.005;          // eps
  double imbalanceInPhase = 0.02;    // eta: eddy-current part of the background
  double pickupDelayS = 0;           // tau_c, the sample's pick-up only
  double frontEndDelayS = 0;         // common to both channels
  double frontEndPoleHz = 0;         // one pole, 0 = none
  double calibrationEmuPerOe = 2e-4; // K_eq
  int wiringSign = -1;               // -1 puts the calibration signal near -90 degrees
  int calCoilSign = 1;               // -1 pairs with "CAL COIL POLARITY=-1"
  double kTermSensitivity = 0;       // simulated calibration-coil coupling to the sample, 0 = off
  double kTermRatio = 0.15;          // its value at the centre, relative to the ends, negated
  bool harmonicsDividedByK = true;   // report harmonic EMF / k: the option then reads m_k itself
  double coilsetTemperatureOffsetK = 0;
  double driftPerHour = 0;           // D: the background's relative change per hour of clock
};

class SignalModel final : public modules::LockinSignal {
 public:
  using Reading = std::function<double()>;

  // motion may be null: the sample then sits at the coil centre. The callbacks give the platform
  // temperature (K) and field (Oe).
  SignalModel(const SignalSettings& settings, std::shared_ptr<const SampleModel> sample,
              const modules::MotorMotionSource* motion, Reading temperatureK, Reading fieldOe,
              const Coupling& coupling = Coupling::Standard());

  modules::LockinSample Sample(const modules::LockinSettings& settings) override;
  double CoilsetTemperatureK() override;
  // s F bg at the settings' time, as it reaches channel 1.
  std::complex<double> Background(const modules::LockinSettings& settings) override;
  // The trim coil's pick-up goes through the same front end as everything else.
  std::complex<double> TrimReference(const modules::LockinSettings& settings) override;

  // The sample's distance from the coil centre for a holder centre at motorCentreMm (physical).
  double SampleDeltaMm(double motorCentreMm) const;
  // The noiseless signal, for checks.
  modules::LockinSample Noiseless(const modules::LockinSettings& settings) const;
  const SignalSettings& Settings() const { return settings_; }
  // The platform changes course at this temperature and field: the sample's history takes it.
  void Follow(double temperatureK, double fieldOe) const {
    if (sample_) sample_->Follow(temperatureK, fieldOe);
  }

 private:
  modules::LockinSample Ac(const modules::LockinSettings& settings, double deltaMm, const SampleResponse& r) const;
  std::complex<double> RawBackground(const modules::LockinSettings& settings) const;
  modules::LockinSample Dc(const modules::MotorMotion& motion, double deltaMm, const SampleResponse& r) const;

  SignalSettings settings_;
  std::shared_ptr<const SampleModel> sample_;
  const modules::MotorMotionSource* motion_;
  Reading temperatureK_;
  Reading fieldOe_;
  const Coupling& coupling_;
  double builtAtS_;  // the drift's origin on the process clock
  mutable GaussianNoise noise_;
};

}  // namespace sorbex::sim::instrument
