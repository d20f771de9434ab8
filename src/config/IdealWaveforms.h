#pragma once
// The ideal response of the pick-up coilset to a point sample: the static response and the
// response to a 1 mm vibration, both normalised, as tables over the sample position.
#include <vector>

#include "tables/TableXY.h"

namespace sorbex::config {

// The coilset as loops of current (metres); the defaults describe the standard coilset.
struct CoilGeometry {
  double wirePitch = 0.000117;       // axial and radial spacing of the turns
  double innerRadius = 0.0046355;    // radius of the innermost layer, less half a pitch
  double pickupOffset = 0.00995;     // centre of each pick-up coil from the coilset centre
  int pickupTurns = 120;             // axial turns per pick-up coil
  int pickupLayers = 13;
  double compensationOffset = 0.0103;  // centre of each compensation coil from the centre
  int compensationTurns = 7;
  int compensationLayers = 50;
};

struct IdealWaveforms {
  tables::TTableXY staticResponse;     // x: position (mm from the centre), y: normalised response
  tables::TTableXY vibratingResponse;  // the same positions, 1 mm vibration amplitude
};

// The positions of both tables: -60, -40 to 40 in steps of 0.5, 60 (mm).
std::vector<double> IdealWaveformPositions();
// The coilset's static response to a sample at zMm, not normalised.
double StaticCoilResponse(const CoilGeometry& geometry, double zMm);
// Both tables, validated.
IdealWaveforms LoadIdealWaveforms(const CoilGeometry& geometry = {});

}  // namespace sorbex::config
