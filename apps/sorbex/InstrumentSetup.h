#pragma once
// The virtual instrument as the commands take it: its description with the faults asked for on the
// command line, and the coil and motor calibration files that sit beside it.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "sim/instrument/InstrumentDescription.h"

namespace sorbex::app {

struct InstrumentSetup {
  std::string file;
  sim::instrument::InstrumentDescription description;
  std::string calibrationFolder;  // the instrument's own, ending with its separator
  std::string coilFile;
  std::string motorFile;
};

// Loads the description and adds the faults (in any case); refuses an unknown fault, a serial that is not a plain
// name and a missing coil or motor file. Nothing on failure, with the reason on err.
std::optional<InstrumentSetup> LoadInstrumentSetup(const std::string& file, const std::vector<std::string>& acFaults,
                                                   const std::vector<std::string>& motorFaults, bool vantorMode,
                                                   std::ostream& err);

// The instrument that measures and locates: both the AC module and the motor present, and the
// sample file (when given) in place of the description's sample. Nothing on failure, with the
// reason on err.
std::optional<InstrumentSetup> LoadMeasuringInstrument(const std::string& file, const std::string& sampleFile,
                                                       std::ostream& err);

// Control bytes shown as \xNN, so a hostile description cannot drive the terminal.
std::string Printable(const std::string& text);

}  // namespace sorbex::app
