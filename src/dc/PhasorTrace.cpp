#include "dc/PhasorTrace.h"

#include "platform/Format.h"

namespace sorbex::dc {

void TracePhasor(const PhasorTrace& trace, int mask, std::string_view label, const TComplex& value) {
  // Checked before formatting: the trace is off in every normal run.
  if ((trace.debugMode & mask) == 0 || !trace.post) return;
  trace.post(platform::Format("Phasor, %s, %.6g, %.6g", std::string(label), value.R, value.I));
}

void TracePhasor(const PhasorTrace& trace, int mask, std::string_view label, double x) {
  TracePhasor(trace, mask, label, TComplex{x, 0});
}

}  // namespace sorbex::dc
