#pragma once
// The response of the image (eddy) currents in the coil windings and the chamber wall to the AC
// drive, from the coil file's time constants and copper's resistivity.
#include "config/CoilCalibration.h"
#include "dc/TComplex.h"
#include "tables/TableXY.h"

namespace sorbex::ac {

// 0 for an empty table; the first point's y at or below the first x, the last point's y at or
// above the last x; between them the table's LinearInterpret (linear) or Interpret, 0 when that
// fails.
double TableValueAt(const tables::TTableXY& table, bool linear, double x);

// The phase term of Tc1Table and Tc2Table (radians) at the Tx1Table temperatures that bracket T,
// blended linearly. Tx1Table must hold a point.
double InterpolatedTauPhase(const config::TCoilCalibration& coil, double temperature, double omega);

// The image response at field B (Oe), temperature T (K) and frequency f (Hz). debugTemperature >= 0
// replaces T. (1, 0) when f is 0, when any of Tp1, Tp2, Ti1, Ti2 is 0, or when the field or the
// temperature is not available (see ACImageInputsUsable).
dc::TComplex ACImageResponse(const config::TCoilCalibration& coil, double field, double temperature, double frequency,
                             double debugTemperature = -1);

// Whether the field and the temperature (after the debug temperature) allow the image correction.
bool ACImageInputsUsable(double field, double temperature, double debugTemperature = -1);

}  // namespace sorbex::ac
