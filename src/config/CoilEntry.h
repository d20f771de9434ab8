#pragma once
// The temperature-dependent entries of a coil configuration file and the trim tables of the
// dilution-refrigerator variant.
#include <string>
#include <string_view>

#include "config/ConfigReporter.h"
#include "config/NotSetValue.h"
#include "tables/TableXY.h"

namespace sorbex::config {

// The temperature at which a coil entry is evaluated (kelvin).
inline constexpr double kCoilEntryTemperature = 300;

// An entry is one number (a value at every temperature) or a comma list of temperature, value
// pairs. Returns the table's smooth interpolation at 300 K, with the table holding the points.
// On failure (not a number, a list that does not parse, has no points or does not validate, or no
// value at 300 K) the table is left empty, "Invalid coil calibration entry: " + label + text is
// shown at status level 1 and the result is NotSetValue.
double ParseCoilEntry(std::string_view label, std::string_view text, tables::TTableXY& table, ConfigReporter& report);

inline constexpr int kTrimOk = 0;
inline constexpr int kTrimEmpty = 1;
inline constexpr int kTrimInvalid = 2;

// A trim table: frequency, ratio, phase triplets; a ";" comment, trailing blanks and one
// trailing "," are dropped. Fills the ratio table with (frequency, ratio) and the phase table with
// (frequency, phase), the phase unwrapped so that steps stay within 180 degrees. kTrimEmpty for an
// empty text; kTrimInvalid for a count that is not a non-zero multiple of 3, an item that is not a
// number, a negative ratio, more points than a table holds, or tables that do not validate.
int ParseTrimTable(std::string_view text, tables::TTableXY& ratioTable, tables::TTableXY& phaseTable);

}  // namespace sorbex::config
