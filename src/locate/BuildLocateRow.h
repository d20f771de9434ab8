#pragma once
// The data row that records a centring: the platform's readings with the centre as the position.
// Kept as the pending locate row (and the last data row); not written to the file here.
#include <string>

#include "datafile/DatafileRow.h"
#include "dc/VsmMeasurement.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// Locate types of a locate row.
inline constexpr int kLocateTypeTouchdownItself = 1;
inline constexpr int kLocateTypeTouchdown = 2;
inline constexpr int kLocateTypeScan = 3;
inline constexpr int kLocateTypeDefined = 4;

struct LocateRow {
  std::string text;
  double temperature = 0;  // the row's temperature and field, the re-centring references
  double field = 0;
};

// A locate record (measure type 3) of the platform's present readings, with the position given;
// the temperature is the active oven's when there is one.
dc::TVsmMeasurement LocateRecord(const LocateContext& ctx, int locateType, double position);
// How a locate row is written: the data file's layout, the module's signal scale, the centre.
datafile::RowContext LocateRowContext(const LocateContext& ctx, double centre);

// withChamberTemperature: the touchdown's own row also records the chamber temperature.
LocateRow BuildLocateRow(const LocateContext& ctx, int locateType, double centre, bool withChamberTemperature = false);

}  // namespace sorbex::locate
