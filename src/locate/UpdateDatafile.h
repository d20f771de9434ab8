#pragma once
// The data row that records a centring of the locate thread or a centring command, appended to the
// current data file. The session hands it to the locate code as LocateContext::updateDatafile.
#include "locate/LocateContext.h"

namespace sorbex::locate {

// The row carries the platform's readings and location as the position, the moment, duration and
// chamber temperature not set, locate type 2 for the runs' re-centring (7), else 3. A file that
// cannot be written is reported on the status line.
void UpdateDatafile(const LocateContext& ctx, int locateType, double location);

}  // namespace sorbex::locate
