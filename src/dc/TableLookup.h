#pragma once
// Interpolation in a calibration table that the computations only read.
#include "tables/TableXY.h"

namespace sorbex::dc {

// The table's Interpret (smooth) or LinearInterpret at x, with their results. A sorted table is
// read as it is; an unsorted one is sorted in a copy, so the shared calibration never changes.
int InterpretTable(const tables::TTableXY& table, bool linear, double x, double& y);

}  // namespace sorbex::dc
