#pragma once
// The phasor trace of the moment computations: each intermediate value as one debug line.
#include <functional>
#include <string>
#include <string_view>

#include "dc/TComplex.h"

namespace sorbex::dc {

// Trace masks: 1 the computation steps, 2 the sample temperature tracker.
inline constexpr int kTraceSteps = 1;
inline constexpr int kTraceMinMax = 2;

struct PhasorTrace {
  int debugMode = 0;  // the "DEBUG MODE" setting
  // Takes the line to the debug log window; none drops it.
  std::function<void(std::string)> post;
};

// Posts "Phasor, <label>, <R>, <I>" when mask shares a bit with the debug mode.
void TracePhasor(const PhasorTrace& trace, int mask, std::string_view label, const TComplex& value);
// A real value as (x, 0).
void TracePhasor(const PhasorTrace& trace, int mask, std::string_view label, double x);

}  // namespace sorbex::dc
