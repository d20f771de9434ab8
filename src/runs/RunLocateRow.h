#pragma once
// The data-file row that records a centring made within a run: the run's record as a locate row
// (measure type 3) with the platform's present readings, appended to the run's data file.
#include <functional>
#include <string>

#include "datafile/DataFileService.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::runs {

// The locate type a re-centring's row is labelled with, by its centring method: touchdown 2, the
// scans 3, method 4 itself.
int LocateTypeForMethod(int method);

// The append's status (0 when written); report gets the failure's line.
int WriteLocateRow(datafile::DataFileService& files, dc::TVsmMeasurement row, int locateType, const dc::TFields& now,
                   double signalScale, const std::function<void(const std::string&)>& report);

}  // namespace sorbex::runs
