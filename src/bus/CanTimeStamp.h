#pragma once
// The bus library's time in seconds: the time base of process-data stamps and measurement records.
#include "cancomm/ZvApi.h"

namespace sorbex::bus {

inline double CanTimeStamp() { return ZV_TimeStamp(); }

}  // namespace sorbex::bus
