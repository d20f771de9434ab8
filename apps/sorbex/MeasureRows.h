#pragma once
// The lines `sorbex measure` prints for the rows a run writes, with the sample's truth beside them.
#include <string>
#include <vector>

#include "runs/RunEnvironment.h"
#include "sim/instrument/SampleModel.h"

namespace sorbex::app {

// The drive amplitude (Oe) and frequency (Hz) of an AC row: what the module reported, else what
// the run asked for.
double RowDriveOe(const dc::TVsmMeasurement& m);
double RowFrequencyHz(const dc::TVsmMeasurement& m);

// "Row N  drive, frequency, temperature, field  moment, chi' chi'', phase  status  | truth ...", then
// the moment of each harmonic asked for (2 to 10) beside its truth.
std::string AcRowLine(int number, const runs::RunResult& row, const sim::instrument::SampleResponse& truth,
                      const std::vector<int>& harmonics = {});
// "Row N  temperature, field  moment (std dev), chi, phase  status  | truth ..."
std::string DcRowLine(int number, const runs::RunResult& row, double truthMomentEmu);

}  // namespace sorbex::app
