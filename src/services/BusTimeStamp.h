#pragma once
// The bus library's time in seconds: the time base of process-data stamps, measurement records and
// the logs.
#include "cancomm/ZvApi.h"

namespace sorbex::services {

inline double BusTimeStamp() { return ZV_TimeStamp(); }

}  // namespace sorbex::services
