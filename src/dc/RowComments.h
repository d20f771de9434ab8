#pragma once
// The notes a measurement row carries in its comment: the sample offset on the first row of a run
// and a touchdown position that is waiting to be reported.
#include <string>

namespace sorbex::dc {

// For a row that is written (DC and AC alike). Outside the Vantor variant, with firstPoint set and
// sampleOffset set, comment becomes "sample offset = <offset> mm" and firstPoint is cleared. With
// pendingTouchdown set, " touchdown = <position> mm" is appended (no blank on an empty comment) and
// pendingTouchdown becomes NotSetValue.
void ApplyRowComments(std::string& comment, bool vantorMode, double sampleOffset, bool& firstPoint,
                      double& pendingTouchdown);

}  // namespace sorbex::dc
