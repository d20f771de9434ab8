#pragma once
// Where the sample sits before a run, until the option centres it itself: the floor found by a
// touchdown, plus the coil file's COIL CENTER, minus the sample offset. The sample is moved there
// and the position becomes the session's sample centre.
#include <string>

#include "session/InstrumentSession.h"

namespace sorbex::app {

struct SampleCentre {
  bool ok = false;
  std::string failure;  // why not, in the operator's words
  double floorMm = 0;
  double coilCentreMm = 0;
  double offsetMm = 0;
  double centreMm = 0;
  bool offsetFromOption = false;  // false: the description's, as the installation would enter it
};

// Claims the hardware for the touchdown and the move and releases it after. Blocking: call it off
// the user-interface thread, whose poll goes on meanwhile. descriptionOffsetMm stands in while the
// option knows no sample offset.
SampleCentre PlaceSampleAtCentre(session::InstrumentSession& session, double descriptionOffsetMm);

}  // namespace sorbex::app
