#pragma once
// The oven module's calibration (its uploaded list under the oven file) and the heater stick.
#include <string>

#include "config/ConfigList.h"
#include "config/ConfigReporter.h"
#include "config/MotorCalibration.h"

namespace sorbex::config {

struct TOvenCalibration {
  std::string DeviceName;
  std::string PartNumber;
  std::string SerialNumber;
  double CalibrationFrequency = 40;
};

// Where the heaters sit on the oven's heater stick (mm).
struct THeaterStick {
  double HeaterBottom = 22.8;
  double HeaterCenter = 35.7;
  double HeaterTop = 48.6;
};

// 0, or 1 when the file has an invalid line. The caller records SerialNumber as the oven serial
// in use.
int LoadOvenConfiguration(ConfigList& uploaded, const ModuleLoadInput& in, TOvenCalibration& oven,
                          ConfigReporter& report);
// The layering alone, without messages or the unread-key report.
void ReadOvenCalibration(ConfigList& uploaded, ConfigList& file, TOvenCalibration& oven);

// in.simulated is whether the oven is simulated. 0, or 1 when the file has an invalid line.
int LoadHeaterStickConfiguration(const ModuleLoadInput& in, THeaterStick& stick, ConfigReporter& report);

}  // namespace sorbex::config
