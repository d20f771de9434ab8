#pragma once
// Where the sample sits before a run: the option's own touchdown through its centring dispatcher
// (the bottom, plus the coil file's COIL CENTER, minus the sample offset), then a move there. The
// centre becomes the session's sample centre.
#include <string>

#include "session/InstrumentSession.h"

namespace sorbex::app {

struct SampleCentre {
  bool ok = false;
  std::string failure;  // why not, in the operator's words
  double floorMm = 0;  // the bottom the touchdown found
  double coilCentreMm = 0;
  double offsetMm = 0;
  double centreMm = 0;
  bool offsetFromOption = false;  // false: the description's, as the installation would enter it
};

// Claims the hardware for the touchdown and for the move, and releases it after each. Blocking:
// call it off the user-interface thread, whose poll goes on meanwhile. descriptionOffsetMm becomes
// the option's sample offset while it knows none, as the installation would enter it.
SampleCentre PlaceSampleAtCentre(session::InstrumentSession& session, double descriptionOffsetMm);

}  // namespace sorbex::app
