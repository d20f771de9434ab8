#pragma once
// The AC module's calibration and limits: its uploaded calibration list over the settings file.
#include <string>

#include "config/ConfigList.h"
#include "config/ConfigReporter.h"
#include "config/MotorCalibration.h"

namespace sorbex::config {

struct TSorbexCalibration {
  std::string DeviceName;
  std::string PartNumber;
  std::string SerialNumber;
  double SystemGain = 1;
  double SystemDelay = 0;
  double SystemRoll = 1e8;
  double SystemGain_ch2 = 1;
  double SystemDelay_ch2 = 0;
  double SystemRoll_ch2 = 0;
  double MinSignalAmplitude = 1e-8;
  int RerangeTimeout = 5000;  // ms
  double DefaultFrequency = 40;
  // Seeded from the settings file ("MIN AC AMPLITUDE" ...), then overridden by the module's list.
  double minAmplitude = 0;
  double maxAmplitude = 15;
  double minFrequency = 10;
  double maxFrequency = 10000;
  double MaxNullingField = 1;
};

struct SorbexCalibrationInput {
  bool simulated = false;      // the AC module is simulated
  std::string coilFileName;    // checked for invalid lines only
  TMotorCalibration* motor = nullptr;  // its MeasureFrequency is set to the default frequency
};

// The module's uploaded list 1 into calibration (the four "Calibration:" limits aside: see
// ReadCalibrationItems). 0, or 1 when a module that is not simulated uploaded an empty list. The
// caller records SerialNumber as the AC module serial in use.
int LoadSorbexCalibration(ConfigList& uploaded, const SorbexCalibrationInput& in, TSorbexCalibration& calibration,
                          ConfigReporter& report);

// The module's own AC limits over those of the settings file.
void ReadCalibrationItems(ConfigList& uploaded, TSorbexCalibration& calibration);

}  // namespace sorbex::config
