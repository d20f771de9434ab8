#pragma once
// The virtual instrument's description file: which modules are present, where the sample is,
// the signal's imperfections and the faults to inject at start. examples/instrument/instrument.ini
// documents every key. VirtualInstrument builds the emulators from it.
#include <memory>
#include <string>
#include <vector>

#include "sim/instrument/SampleModel.h"
#include "sim/instrument/SignalModel.h"

namespace sorbex::sim::instrument {

struct ModuleDescription {
  bool present = true;
  int node = 0;
  std::string serial;
  std::vector<std::string> faults;  // upper-case names, each one known for the module
};

struct InstrumentDescription {
  ModuleDescription acModule{true, 22, "VS1001", {}};
  ModuleDescription motor{true, 10, "VM2001", {}};
  // Brenvo's temperature-control module; absent unless described. No serial and no faults.
  ModuleDescription temperatureControl{false, 3, "", {}};
  std::string coilSerial = "VC1001";
  std::string sampleFile;  // resolved against the description file's folder
  std::shared_ptr<const SampleModel> sample;
  double topStopMm = 68;   // the armature's top stop, physical mm
  SignalSettings signal;   // sample offset, coil centre, noise, imbalance, calibration coil ...
};

// The faults each module's emulator knows how to inject.
const std::vector<std::string>& KnownAcModuleFaults();
const std::vector<std::string>& KnownMotorFaults();

struct InstrumentDescriptionResult {
  bool ok = false;
  InstrumentDescription description;
  std::string error;  // one problem per line
};

InstrumentDescriptionResult LoadInstrumentDescription(const std::string& path);
// folder resolves a relative sample file name.
InstrumentDescriptionResult ParseInstrumentDescription(const std::string& text, const std::string& name,
                                                       const std::string& folder);

}  // namespace sorbex::sim::instrument
