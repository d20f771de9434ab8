#pragma once
// What the emulated AC module's lock-in sees at its inputs: the seam between the module emulator
// (state machine, gains, result blocks) and the virtual instrument's physics (coupling, sample,
// background, calibration coil, noise). Amplitudes are complex, input-referred volts with
// V(t) = Re[V * exp(i w t)]; the block's in-phase value is the real part, quadrature the imaginary.
#include <array>
#include <complex>
#include <cstdint>

namespace sorbex::sim::modules {

// The lock-in's applied settings at the moment of a sub-sample.
struct LockinSettings {
  double driveOe = 0;          // drive field in use (amplitude)
  double frequencyHz = 0;      // reference frequency in use
  int mode = 0;                // mode word: bits 0-1 0 or 1 AC (calibration coil sense), 2 DC
  std::uint16_t harmonicMask = 0;  // bit k-1 requests harmonic k
  double timeS = 0;            // process clock, seconds
};

// One sub-sample of a result window, noise included.
struct LockinSample {
  std::complex<double> ch1;  // pick-up
  std::complex<double> ch2;  // calibration coil
  std::array<std::complex<double>, 9> harmonics{};  // pick-up at harmonics 2 to 10
};

// The trim coil's pick-up at ratio 1 and phase 0, per oersted of drive and hertz: a ratio of 1
// adds 1 mV at 1 Oe and 1 kHz. Like the drive's own leak it grows with the drive and the frequency.
inline constexpr double kTrimVoltsPerOeHz = 1e-6;

class LockinSignal {
 public:
  virtual ~LockinSignal() = default;
  // Called from clock timers of the module emulator, without its lock.
  virtual LockinSample Sample(const LockinSettings& settings) = 0;
  // The part of channel 1 (and so of channel 2) that the trim coil is there to cancel: the
  // empty coilset's background for the settings' drive, frequency and time, without noise.
  virtual std::complex<double> Background(const LockinSettings& /*settings*/) { return {}; }
  // What the trim coil adds to both channels at ratio 1 and phase 0 (before the module's
  // -ratio * e^{i phase} factor).
  virtual std::complex<double> TrimReference(const LockinSettings& settings) {
    return kTrimVoltsPerOeHz * settings.driveOe * settings.frequencyHz;
  }
  // Coilset thermometer, kelvin.
  virtual double CoilsetTemperatureK() = 0;
};

}  // namespace sorbex::sim::modules
