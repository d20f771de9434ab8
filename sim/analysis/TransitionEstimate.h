#pragma once
// The superconductor's transition from AC rows: the midpoint of the chi' step, where chi' is
// half-way between its low-temperature plateau (the mean of the rows in the lowest tenth of the
// temperature span, at least two) and its normal-state plateau (the highest tenth), interpolated
// between the rows either side in order of temperature. Of several crossings, those that leave
// the fewest rows on the wrong side of them are averaged (the noise at the step crosses several
// times; a spoilt row inside a plateau does not move the step).
#include <string>
#include <vector>

namespace sorbex::sim::analysis {

struct TransitionEstimate {
  bool ok = false;
  std::string problem;
  double midpointK = 0;
  double lowChi = 0;   // the plateaus, emu/Oe
  double highChi = 0;
  double lowestK = 0;  // where the low plateau is taken from
  int crossings = 0;
};

TransitionEstimate EstimateTransition(const std::vector<double>& temperatureK, const std::vector<double>& chiReal);

}  // namespace sorbex::sim::analysis
