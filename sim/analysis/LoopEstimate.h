#pragma once
// The hysteresis loop's numbers from DC rows in the order they were taken. The coercive field:
// the zero crossings of the branches that come from saturation (that turned beyond the
// plateau's field or on the plateau's moment, so a virgin curve or a minor loop does not count),
// interpolated between the rows either side, a branch that crosses several times in its noise
// counting the mean of its crossings; half the distance between the ascending and the
// descending crossing, so an offset of the field cancels. The saturation moment: half the
// difference of the mean moments on the high-field plateaus.
#include <string>
#include <vector>

namespace sorbex::sim::analysis {

struct LoopEstimate {
  bool ok = false;
  std::string problem;        // why not, in the operator's words
  double coerciveOe = 0;
  double fieldOffsetOe = 0;   // the centre of the two crossings
  double saturationEmu = 0;
  int descendingBranches = 0;  // branches from saturation that crossed zero
  int ascendingBranches = 0;
  int plateauRows = 0;
};

struct LoopSettings {
  // A branch comes from saturation when it starts beyond this fraction of the largest field,
  // and the plateau is the rows beyond it.
  double saturatedFraction = 0.8;
};

LoopEstimate EstimateLoop(const std::vector<double>& fieldOe, const std::vector<double>& momentEmu,
                          const LoopSettings& settings = {});

}  // namespace sorbex::sim::analysis
