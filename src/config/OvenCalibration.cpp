/*
 * Loads the oven module's header strings and calibration frequency, with the uploaded list first
 * and the file over it. The heater stick's three positions come from their own file alone.
 */
#include "config/OvenCalibration.h"

#include "config/ConfigFile.h"

namespace sorbex::config {

void ReadOvenCalibration(ConfigList& uploaded, ConfigList& file, TOvenCalibration& o) {
  for (const auto& [key, field] : {std::pair{"HEADER:DEVICE_NAME", &TOvenCalibration::DeviceName},
                                   std::pair{"HEADER:PART_NUMBER", &TOvenCalibration::PartNumber},
                                   std::pair{"HEADER:SERIAL_NUMBER", &TOvenCalibration::SerialNumber}}) {
    GetConfigString(uploaded, key, o.*field, "");
    OverrideConfigString(file, key, o.*field);
  }
  GetConfigFloat(uploaded, "CALIBRATION:CALIB_FREQ", o.CalibrationFrequency, 40);
  OverrideConfigFloat(file, "CALIBRATION:CALIB_FREQ", o.CalibrationFrequency);
}

int LoadOvenConfiguration(ConfigList& uploaded, const ModuleLoadInput& in, TOvenCalibration& oven,
                          ConfigReporter& report) {
  int result = 0;
  ConfigList file;
  // Unlike the motor loader, this does not report an empty uploaded list; its fields simply take
  // the defaults.
  if (!in.simulated && ParseConfigFile(in.fileName, file, report) == kParseInvalidLine) {
    report.Status(1, "Incorrect OVEN CFG file");
    report.ErrorBox("Incorrect OVEN CFG file");
    result = 1;
  }
  ReadOvenCalibration(uploaded, file, oven);
  CheckUnreadKeys(in.fileName, file, report);
  return result;
}

int LoadHeaterStickConfiguration(const ModuleLoadInput& in, THeaterStick& stick, ConfigReporter& report) {
  int result = 0;
  ConfigList file;
  // A bad heater stick file is reported at status level 0 with no error box. A simulated oven
  // skips the file, so the positions get their defaults.
  if (!in.simulated && ParseConfigFile(in.fileName, file, report) == kParseInvalidLine) {
    report.Status(0, "Incorrect Heater Stick CFG File");
    result = 1;
  }
  // GetConfigFloat sets the default first, so any value the caller had put in stick is replaced.
  GetConfigFloat(file, "HEATER BOTTOM", stick.HeaterBottom, 22.8);
  GetConfigFloat(file, "HEATER CENTER", stick.HeaterCenter, 35.7);
  GetConfigFloat(file, "HEATER TOP", stick.HeaterTop, 48.6);
  CheckUnreadKeys(in.fileName, file, report);
  return result;
}

}  // namespace sorbex::config
