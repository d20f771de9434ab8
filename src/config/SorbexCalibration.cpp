/*
 * Reads the AC module's uploaded calibration list into a TSorbexCalibration. Header texts and
 * system gain, delay and roll for both channels come from the list, each falling back to the
 * struct's own default when its key is absent. Missing calibrations are reported in error boxes
 * unless the module is simulated. ReadCalibrationItems then lays the module's four limits over
 * values already in the struct.
 */
#include "config/SorbexCalibration.h"

#include "config/ConfigFile.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::config {
namespace {

// The gain stages and the drive must each carry a calibration; their values are the module's own.
bool HasStageCalibrations(ConfigList& list) {
  bool all = true;
  auto present = [&](const std::string& key) {
    const auto text = list.Find(key);
    if (!text || !platform::ParseDouble(*text)) all = false;
  };
  // All eleven keys are checked, three items for each of gains 1, 10 and 100 plus two drive items.
  // A key that is missing, or whose text does not parse as a number, clears the flag, and the
  // loops never stop early.
  for (const int gain : {1, 10, 100}) {
    // Example: gain 10 with Freq3dB gives the key "Ch1Gain10Cal:Freq3dB".
    for (const char* item : {"DCGain", "Freq3dB", "QFact"}) present(platform::Format("Ch1Gain%dCal:%s", gain, item));
  }
  present("CurrentDriveCal:DCGain");
  present("CurrentDriveCal:Freq3dB");
  return all;
}

}  // namespace

int LoadSorbexCalibration(ConfigList& uploaded, const SorbexCalibrationInput& in, TSorbexCalibration& c,
                          ConfigReporter& report) {
  int result = 0;
  if (!in.simulated && uploaded.Empty()) {
    report.ErrorBox("SORBEX module calibrations are missing from the SROM. Measured moments will be inaccurate.");
    result = 1;
  }
  ConfigList coil;
  // The coil file is parsed only to detect an invalid line; the list it fills is dropped at
  // return.
  if (ParseConfigFile(in.coilFileName, coil, report) == kParseInvalidLine && !in.simulated) {
    report.Status(1, "Incorrect SORBEX COIL CFG file");
    report.ErrorBox("Incorrect SORBEX COIL CFG file");
  }
  GetConfigString(uploaded, "HEADER:DEVICE_NAME", c.DeviceName, "");
  GetConfigString(uploaded, "HEADER:PART_NUMBER", c.PartNumber, "");
  GetConfigString(uploaded, "HEADER:SERIAL_NUMBER", c.SerialNumber, "");
  if (!HasStageCalibrations(uploaded) && !in.simulated) {
    report.ErrorBox("SORBEX module calibrations are missing from the SROM.\r\nMeasured moments will be inaccurate.");
  }
  GetConfigFloat(uploaded, "CALIBRATION:SYS_GAIN", c.SystemGain, 1);
  GetConfigFloat(uploaded, "CALIBRATION:SYS_DELAY", c.SystemDelay, 0);
  GetConfigFloat(uploaded, "CALIBRATION:SYSTEM_ROLL", c.SystemRoll, 1e8);
  GetConfigFloat(uploaded, "CALIBRATION:SYS_GAIN_CH2", c.SystemGain_ch2, 1);
  GetConfigFloat(uploaded, "CALIBRATION:SYS_DELAY_CH2", c.SystemDelay_ch2, 0);
  GetConfigFloat(uploaded, "CALIBRATION:SYS_ROLL_CH2", c.SystemRoll_ch2, 0);
  GetConfigFloat(uploaded, "CALIBRATION:MIN_ADC_SIGNAL", c.MinSignalAmplitude, 1e-8);
  // These values are fixed whatever the uploaded list holds; the motor's MeasureFrequency is set
  // only when a motor is given.
  c.RerangeTimeout = 5000;
  c.DefaultFrequency = 40;
  if (in.motor != nullptr) in.motor->MeasureFrequency = 40;
  return result;
}

void ReadCalibrationItems(ConfigList& uploaded, TSorbexCalibration& c) {
  OverrideConfigFloat(uploaded, "Calibration:MinAmplitude", c.minAmplitude);
  OverrideConfigFloat(uploaded, "Calibration:MaxAmplitude", c.maxAmplitude);
  OverrideConfigFloat(uploaded, "Calibration:MinFrequency", c.minFrequency);
  OverrideConfigFloat(uploaded, "Calibration:MaxFrequency", c.maxFrequency);
}

}  // namespace sorbex::config
