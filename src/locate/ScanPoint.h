#pragma once
// One point of a centring pass, as acquired and converted.
#include <complex>

namespace sorbex::locate {

using Phasor = std::complex<double>;

struct ScanPoint {
  double seconds = 0;   // since the pass's reference: bus seconds (captured) or clock seconds (polled)
  double positionMm = 0;
  Phasor v;             // channel 1, volts
  Phasor v2;            // channel 2, volts
  Phasor w{1, 0};       // motion amplitude
  Phasor m;             // moment, emu
};

}  // namespace sorbex::locate
