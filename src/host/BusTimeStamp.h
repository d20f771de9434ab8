#pragma once
// The bus library's time stamp in seconds, as the logs write it.
#include "bus/CanTimeStamp.h"

namespace sorbex::host {

inline double BusTimeStamp() { return bus::CanTimeStamp(); }

}  // namespace sorbex::host
