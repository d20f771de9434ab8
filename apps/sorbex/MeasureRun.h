#pragma once
// sorbex measure ac|dc: installs the option live against the virtual instrument, waits for it to
// be ready and for the platform to be stable, puts the sample at the coil centre, makes the data
// file and starts the run as the measurement window does (an interactive run). One line per row
// the run writes; the status lines as they come.
#include <functional>
#include <iosfwd>

#include "MeasureOptions.h"
#include "runs/RunEnvironment.h"

namespace sorbex::app {

// Called on the user-interface thread for every row, as the run posts it (the benchmark times them).
using RowListener = std::function<void(const runs::RunResult&)>;

// 0 when the run wrote every row it was asked for, each valid, with no error on the status line;
// 1 otherwise, with the reason on err.
int RunMeasure(const MeasureOptions& options, std::ostream& out, std::ostream& err, const RowListener& listener = {});

// The data file's name when none is given: "sorbex-ac-<yyyymmdd>-<hhmmss>.dat" or "-dc-".
std::string DefaultDatafileName(MeasureKind kind, const platform::DateTime& now);

}  // namespace sorbex::app
