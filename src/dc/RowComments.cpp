/*
 * Builds the point's row comment: a sample offset on the first point outside Vantor mode, then any
 * pending touchdown, each consumed so it appears once.
 */
#include "dc/RowComments.h"

#include "dc/TComplex.h"
#include "platform/TextCodec.h"

namespace sorbex::dc {

void ApplyRowComments(std::string& comment, bool vantorMode, double sampleOffset, bool& firstPoint,
                      double& pendingTouchdown) {
  if (!vantorMode && firstPoint && sampleOffset != NotSetValue) {
    comment = "sample offset = " + platform::FormatG(sampleOffset) + " mm";
    firstPoint = false;
  }
  if (pendingTouchdown != NotSetValue) {
    // A space separates the touchdown only when text is already there.
    if (!comment.empty()) comment += ' ';
    comment += "touchdown = " + platform::FormatG(pendingTouchdown) + " mm";
    pendingTouchdown = NotSetValue;
  }
}

}  // namespace sorbex::dc
