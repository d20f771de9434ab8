#pragma once
// The motor's calibration and limits: the motor module's uploaded calibration list, overridden by
// the motor configuration file.
#include <string>

#include "config/ConfigList.h"
#include "config/ConfigReporter.h"

namespace sorbex::config {

struct TMotorCalibration {
  std::string DeviceName;
  std::string PartNumber;
  std::string SerialNumber;
  double CalibrationFrequency = 40;
  double CurrentLimit = 5;
  double CurrentAC = 5;
  double MinTravel = 30;
  double MaxTravel = 75;
  double MinPosition = 0;
  double MaxPosition = 65;
  double MinVelocity = 0;
  double MaxVelocity = 100;
  double MaxAcceleration = 100;
  double MaxFollowError = 30;  // from the settings file's "MAX FOLLOW ERROR"
  double ScanACamplitude = 10;
  double ScanACfrequency = 100;
  double ScanACduration = 0.1;
  double ScanDCamplitude = 1;
  double ScanDCfrequency = 40;
  double ScanDCcycles = 4;
  double ScanRange = 45;
  double ScanVelocity = 2;
  bool ScanDown = false;
  double TouchdownVelocity = 7.5;
  double TouchdownOffset = 1.5;
  double TouchdownSlowVelocity = 1.25;
  double TouchdownAmplitude = 0.1;
  double TouchdownFrequency = 40;
  double TouchdownCurrentLimit = 0.5;
  double HomeVelocity = 30;
  double HomeAmplitude = 0.1;
  double HomeFrequency = 40;
  double HomeCurrentLimit = 0.5;
  double MoveVelocity = 10;
  double MinAmplitude = 0;
  double MaxAmplitude = 5;
  double MinFrequency = 0.976;
  double MaxFrequency = 93.749;
  double MinFrequencyHead = 0.976;
  double MaxFrequencyHead = 93.749;
  double Kp = 5;
  double Td = 0.1;
  double Ti = 0.1655;
  double Gamma = 0.03;
  double ILimit = 0.5;
  int EncoderAlarm = 1;
  double Resonance = 5;
  double MeasureAmplitude = 2;
  // Kept when the file gives none (the file has no default for them).
  double MeasureFrequency = 40;
  double MeasureCurrentLimit = 5;
  double MassArmature = 28;
  double MassMagnet = 8800;
  double ForceCoeff = 6.43;
};

struct ModuleLoadInput {
  std::string fileName;  // from MotorConfigFileName / OvenConfigFileName; empty reads as missing
  bool simulated = false;
};

// The uploaded list with defaults, then the file's valid values over it, then the keys that only
// the file carries. 0, or 1 when the file has an invalid line. The caller records SerialNumber as
// the motor serial in use.
int LoadMotorConfiguration(ConfigList& uploaded, const ModuleLoadInput& in, TMotorCalibration& motor,
                           ConfigReporter& report);

// The layering alone, without messages or the unread-key report.
void ReadMotorCalibration(ConfigList& uploaded, ConfigList& file, TMotorCalibration& motor);

}  // namespace sorbex::config
