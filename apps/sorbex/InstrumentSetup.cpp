/*
 * Loads an instrument description and checks it before anything runs on it: injected fault names
 * must be known, serials must be plain names, and the coil and motor calibration files must exist
 * in a Calibration folder beside the description. LoadInstrumentSetup reports the first problem on
 * err and returns nothing. LoadMeasuringInstrument also needs both modules present and can replace
 * the sample with one from a sample file. Printable escapes control bytes so texts echoed in
 * messages stay on one line.
 */
#include "InstrumentSetup.h"

#include <filesystem>
#include <ostream>

#include "config/ConfigFileNames.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "sim/instrument/SampleFile.h"

namespace sorbex::app {
namespace {

namespace fs = std::filesystem;

// Matches each requested fault case-insensitively and appends the known spelling; the first
// unknown name prints the whole known list and returns false, leaving earlier matches already
// appended. A repeated name is appended again.
bool AddFaults(std::vector<std::string>& to, const std::vector<std::string>& faults,
               const std::vector<std::string>& known, const char* module, std::ostream& err) {
  for (const std::string& fault : faults) {
    const std::string* found = nullptr;
    for (const std::string& k : known) {
      if (platform::EqualsIgnoreCase(k, fault)) found = &k;
    }
    if (found == nullptr) {
      err << "Unknown " << module << " fault \"" << Printable(fault) << "\"; known:";
      for (const std::string& k : known) err << " \"" << k << "\"";
      err << "\n";
      return false;
    }
    to.push_back(*found);
  }
  return true;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and 0x7F become \x and two hex digits, e.g. a tab becomes \x09; other
    // bytes, including those from 0x80 up, pass unchanged.
    out += byte < 0x20 || byte == 0x7F ? "\\x" + platform::FormatHex(byte, 2, true) : std::string(1, c);
  }
  return out;
}

std::optional<InstrumentSetup> LoadInstrumentSetup(const std::string& file, const std::vector<std::string>& acFaults,
                                                   const std::vector<std::string>& motorFaults, bool vantorMode,
                                                   std::ostream& err) {
  auto loaded = sim::instrument::LoadInstrumentDescription(file);
  if (!loaded.ok) {
    // Adds a newline only when the error text lacks one.
    err << loaded.error << (loaded.error.ends_with('\n') ? "" : "\n");
    return std::nullopt;
  }
  InstrumentSetup setup;
  setup.file = file;
  setup.description = std::move(loaded.description);
  sim::instrument::InstrumentDescription& d = setup.description;
  if (!AddFaults(d.acModule.faults, acFaults, sim::instrument::KnownAcModuleFaults(), "AC module", err) ||
      !AddFaults(d.motor.faults, motorFaults, sim::instrument::KnownMotorFaults(), "motor", err)) {
    return std::nullopt;
  }
  // A serial becomes part of a path, so only a plain one is taken, as the option takes it.
  for (const std::string& serial : {d.coilSerial, d.motor.serial}) {
    if (!config::IsSafeSerial(serial)) {
      err << "The serial \"" << Printable(serial) << "\" in " << file
          << " is not a plain name of letters, digits, \".\", \"_\" and \"-\"\n";
      return std::nullopt;
    }
  }
  // Kept with a trailing "/", e.g. a description at dir/instrument.ini gives dir/Calibration/.
  setup.calibrationFolder = (fs::path(file).parent_path() / "Calibration").string() + "/";
  setup.coilFile = config::CoilConfigFileName(setup.calibrationFolder, d.coilSerial, vantorMode);
  setup.motorFile = config::MotorConfigFileName(setup.calibrationFolder, d.motor.serial);
  for (const std::string& needed : {setup.coilFile, setup.motorFile}) {
    if (!fs::exists(needed)) {
      err << "The calibration file " << needed << " is missing\n";
      return std::nullopt;
    }
  }
  return setup;
}

std::optional<InstrumentSetup> LoadMeasuringInstrument(const std::string& file, const std::string& sampleFile,
                                                       std::ostream& err) {
  // No injected faults and vantorMode off.
  auto setup = LoadInstrumentSetup(file, {}, {}, false, err);
  if (!setup) return std::nullopt;
  if (!setup->description.acModule.present || !setup->description.motor.present) {
    err << "The instrument " << file << " must have both the AC module and the motor present\n";
    return std::nullopt;
  }
  // An empty sampleFile keeps the description's own sample.
  if (!sampleFile.empty()) {
    auto sample = sim::instrument::LoadSampleFile(sampleFile);
    if (!sample.model) {
      err << sample.error << (sample.error.ends_with('\n') ? "" : "\n");
      return std::nullopt;
    }
    setup->description.sample = sample.model;
    setup->description.sampleFile = sampleFile;
  }
  return setup;
}

}  // namespace sorbex::app
