/*
 * Reads an instrument description into an InstrumentDescription whose fields start from their
 * defaults. Each key present overrides one field, each range rule is checked on the resulting
 * value, and Finish reports keys nothing read. Only when that pass leaves no error is the sample
 * file resolved against the description's folder and loaded; its errors are appended under a
 * SAMPLE:FILE line. Both entry points build an IniReader and share Read, which returns ok, the
 * description as far as it got, and one line per error.
 */
#include "sim/instrument/InstrumentDescription.h"

#include <algorithm>
#include <filesystem>

#include "platform/TextCodec.h"
#include "sim/instrument/IniReader.h"
#include "sim/instrument/SampleFile.h"

namespace sorbex::sim::instrument {
namespace {

void ReadPresence(IniReader& in, const std::string& section, ModuleDescription& module) {
  // PRESENT starts from the module's default, so an absent key keeps it. The check runs on the int
  // before conversion, so 2 is reported rather than taken as true.
  int present = module.present ? 1 : 0;
  in.Integer(section + ":PRESENT", present);
  in.Check(present == 0 || present == 1, section + ":PRESENT", "0 or 1", present);
  module.present = present == 1;
  in.Integer(section + ":NODE", module.node);
  // NODE is checked even when it keeps its default.
  in.Check(module.node >= 1 && module.node <= 127, section + ":NODE", "a bus node from 1 to 127", module.node);
}

void ReadModule(IniReader& in, const std::string& section, ModuleDescription& module,
                const std::vector<std::string>& known) {
  ReadPresence(in, section, module);
  in.Text(section + ":SERIAL", module.serial);
  std::string faults;
  in.Word(section + ":FAULTS", faults);
  std::size_t start = 0;
  // Example: "stall, encoder" becomes "STALL, ENCODER". The comma at 5 gives "STALL"; from start
  // 6, " ENCODER" trims to "ENCODER"; start then passes size and the loop ends. A trailing comma
  // yields an empty name, which is skipped.
  while (start <= faults.size() && !faults.empty()) {
    std::size_t comma = faults.find(',', start);
    if (comma == std::string::npos) comma = faults.size();
    const std::string name = platform::Trim(std::string_view(faults).substr(start, comma - start));
    if (!name.empty()) {
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        std::string list;
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        in.Fail(section + ":FAULTS: unknown fault \"" + name + "\" (known: " + list + ")");
      } else {
        module.faults.push_back(name);
      }
    }
    start = comma + 1;
  }
}

void ReadSign(IniReader& in, const std::string& key, int& target) {
  in.Integer(key, target);
  // Only 1 or -1 pass. A default kept because the key is absent is checked too.
  in.Check(target == 1 || target == -1, key, "1 or -1", target);
}

InstrumentDescriptionResult Read(IniReader& in, const std::string& folder) {
  InstrumentDescriptionResult result;
  InstrumentDescription& d = result.description;
  SignalSettings& s = d.signal;
  // This pass is skipped when the file could not be read or had invalid lines, so a broken file
  // reports only those errors and not a run of missing keys.
  if (in.Errors().empty()) {
    ReadModule(in, "AC MODULE", d.acModule, KnownAcModuleFaults());
    ReadModule(in, "MOTOR", d.motor, KnownMotorFaults());
    ReadPresence(in, "TEMPERATURE CONTROL", d.temperatureControl);
    in.Text("COILSET:SERIAL", d.coilSerial);
    in.Number("COILSET:CENTER", s.coilCentreMm);
    in.Number("COILSET:CENTER TO CENTER", s.centerToCenterMm);
    in.Number("COILSET:TEMPERATURE OFFSET", s.coilsetTemperatureOffsetK);
    // Each check follows its read, so it judges the final value, whether defaulted or given.
    in.Check(s.centerToCenterMm > 0, "COILSET:CENTER TO CENTER", "above 0", s.centerToCenterMm);
    in.Number("MOTOR:TOP STOP", d.topStopMm);
    in.Check(d.topStopMm > 0, "MOTOR:TOP STOP", "above 0", d.topStopMm);
    // SAMPLE:FILE and SAMPLE:OFFSET are the only required keys here.
    in.Text("SAMPLE:FILE", d.sampleFile, true);
    in.Number("SAMPLE:OFFSET", s.sampleOffsetMm, true);
    in.Number("SIGNAL:NOISE", s.noiseV);
    in.Check(s.noiseV >= 0, "SIGNAL:NOISE", "0 or above", s.noiseV);
    in.Seed("SIGNAL:SEED", s.seed);
    in.Number("SIGNAL:IMBALANCE", s.imbalance);
    in.Number("SIGNAL:IMBALANCE IN PHASE", s.imbalanceInPhase);
    in.Number("SIGNAL:PICKUP DELAY", s.pickupDelayS);
    in.Number("SIGNAL:FRONT END DELAY", s.frontEndDelayS);
    in.Number("SIGNAL:FRONT END POLE", s.frontEndPoleHz);
    in.Check(s.frontEndPoleHz >= 0, "SIGNAL:FRONT END POLE", "0 or above", s.frontEndPoleHz);
    in.Number("SIGNAL:CAL COIL CALIBRATION", s.calibrationEmuPerOe);
    in.Check(s.calibrationEmuPerOe > 0, "SIGNAL:CAL COIL CALIBRATION", "above 0", s.calibrationEmuPerOe);
    ReadSign(in, "SIGNAL:WIRING SIGN", s.wiringSign);
    ReadSign(in, "SIGNAL:CAL COIL SIGN", s.calCoilSign);
    in.Number("SIGNAL:K TERM", s.kTermSensitivity);
    in.Number("SIGNAL:K TERM RATIO", s.kTermRatio);
    in.Number("SIGNAL:DRIFT", s.driftPerHour);
    int divided = s.harmonicsDividedByK ? 1 : 0;
    in.Integer("SIGNAL:HARMONICS DIVIDED BY K", divided);
    in.Check(divided == 0 || divided == 1, "SIGNAL:HARMONICS DIVIDED BY K", "0 or 1", divided);
    s.harmonicsDividedByK = divided == 1;
    // Finish runs before the sample load, so unknown keys block the load like any other error.
    in.Finish();
  }
  if (in.Errors().empty()) {
    std::filesystem::path sample(d.sampleFile);
    // Example: folder "cfg/inst" with "../samples/a.ini" gives "cfg/samples/a.ini". Absolute
    // names, or an empty folder, leave the name as given apart from normalising.
    if (sample.is_relative() && !folder.empty()) sample = std::filesystem::path(folder) / sample;
    d.sampleFile = sample.lexically_normal().string();
    const SampleFileResult loaded = LoadSampleFile(d.sampleFile);
    // The loader's own error lines follow, after the resolved path.
    if (!loaded.model) in.Fail("SAMPLE:FILE " + d.sampleFile + ":\n" + loaded.error);
    d.sample = loaded.model;
  }
  result.ok = in.Errors().empty();
  // The description is returned even when ok is false, holding whatever was read.
  result.error = in.ErrorText();
  return result;
}

}  // namespace

const std::vector<std::string>& KnownAcModuleFaults() {
  // Function-local statics are built once on first call, so the returned references stay valid for
  // the rest of the program.
  static const std::vector<std::string> faults{"BOOT LOADER", "LOST HEARTBEAT", "RAILING", "SDO TIMEOUT"};
  return faults;
}

const std::vector<std::string>& KnownMotorFaults() {
  static const std::vector<std::string> faults{"BOOT LOADER", "FOLLOWING ERROR", "ENCODER", "SDO TIMEOUT", "STALL"};
  return faults;
}

InstrumentDescriptionResult LoadInstrumentDescription(const std::string& path) {
  IniReader in(path);
  // For a bare file name the parent path is empty, so Read leaves a relative sample name
  // unresolved.
  return Read(in, std::filesystem::path(path).parent_path().string());
}

InstrumentDescriptionResult ParseInstrumentDescription(const std::string& text, const std::string& name,
                                                       const std::string& folder) {
  IniReader in(text, name);
  return Read(in, folder);
}

}  // namespace sorbex::sim::instrument
