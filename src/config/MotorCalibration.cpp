/*
 * Fills a TMotorCalibration by layering two lists: the module's uploaded list supplies each value
 * or its default, and the file's valid values then override it. The exceptions are the listOnly
 * keys, which the file never changes, and the kFileOnly keys, which come from the file alone.
 * LoadMotorConfiguration parses the file, reports a bad file or missing uploaded data, and runs
 * the layering. It then falls back when the frequency range is empty and reports file keys nobody
 * read.
 */
#include "config/MotorCalibration.h"

#include "config/ConfigFile.h"
#include "config/ConfigRange.h"
#include "platform/TextCodec.h"

namespace sorbex::config {
namespace {

using Field = double TMotorCalibration::*;

// listOnly means the key is read from the uploaded list only. The file's entry of that name is
// never asked for, so it stays unread.
struct LayeredKey {
  const char* key;
  Field field;
  double defaultValue;
  bool listOnly;
};

constexpr LayeredKey kLayered[] = {
    {"CALIBRATION:CALIB_FREQ", &TMotorCalibration::CalibrationFrequency, 40, false},
    {"LIMITS:CURRENT_MAX", &TMotorCalibration::CurrentLimit, 5, false},
    {"LIMITS:CURRENT_AC", &TMotorCalibration::CurrentAC, 5, false},
    {"LIMITS:DZ_MIN", &TMotorCalibration::MinTravel, 30, true},
    {"LIMITS:DZ_MAX", &TMotorCalibration::MaxTravel, 75, true},
    {"LIMITS:Z_MIN", &TMotorCalibration::MinPosition, 0, true},
    {"LIMITS:Z_MAX", &TMotorCalibration::MaxPosition, 65, true},
    {"LIMITS:VEL_MIN", &TMotorCalibration::MinVelocity, 0, true},
    {"SCAN:ACAMPLITUDE", &TMotorCalibration::ScanACamplitude, 10, false},
    {"SCAN:ACFREQUENCY", &TMotorCalibration::ScanACfrequency, 100, false},
    {"SCAN:ACDURATION", &TMotorCalibration::ScanACduration, 0.1, false},
    {"SCAN:DCAMPLITUDE", &TMotorCalibration::ScanDCamplitude, 1, false},
    {"SCAN:DCFREQUENCY", &TMotorCalibration::ScanDCfrequency, 40, false},
    {"SCAN:DCCYCLES", &TMotorCalibration::ScanDCcycles, 4, false},
    {"SCAN:RANGE", &TMotorCalibration::ScanRange, 45, false},
    {"SCAN:VELOCITY", &TMotorCalibration::ScanVelocity, 2, false},
    {"TOUCHDOWN:VELOCITY", &TMotorCalibration::TouchdownVelocity, 7.5, false},
    {"TOUCHDOWN:OFFSET", &TMotorCalibration::TouchdownOffset, 1.5, false},
    {"TOUCHDOWN:SLOW", &TMotorCalibration::TouchdownSlowVelocity, 1.25, false},
    {"TOUCHDOWN:AMPLITUDE", &TMotorCalibration::TouchdownAmplitude, 0.1, false},
    {"TOUCHDOWN:FREQUENCY", &TMotorCalibration::TouchdownFrequency, 40, false},
    {"TOUCHDOWN:CURRENT_MAX", &TMotorCalibration::TouchdownCurrentLimit, 0.5, false},
    {"HOME:VELOCITY", &TMotorCalibration::HomeVelocity, 30, false},
    {"HOME:AMPLITUDE", &TMotorCalibration::HomeAmplitude, 0.1, false},
    {"HOME:FREQUENCY", &TMotorCalibration::HomeFrequency, 40, false},
    {"HOME:CURRENT_MAX", &TMotorCalibration::HomeCurrentLimit, 0.5, false},
    {"DEFAULT:VELOCITY", &TMotorCalibration::MoveVelocity, 10, false},
    {"AMPLSERVO:MAXAMPL", &TMotorCalibration::MaxAmplitude, 5, true},
    {"LIMITS:FREQ_MIN", &TMotorCalibration::MinFrequency, 0.976, false},
    {"LIMITS:FREQ_MAX", &TMotorCalibration::MaxFrequency, 93.749, false},
    {"PID:KP", &TMotorCalibration::Kp, 5, false},
    {"PID:TD", &TMotorCalibration::Td, 0.1, false},
    {"PID:TI", &TMotorCalibration::Ti, 0.1655, false},
    {"PID:GAMMA", &TMotorCalibration::Gamma, 0.03, false},
    {"PID:ILIMIT", &TMotorCalibration::ILimit, 0.5, false},
};

struct FileKey {
  const char* key;
  Field field;
  double defaultValue;
};

// These are read from the file with a default, so a missing key sets the field to its default
// whatever the caller's struct held.
constexpr FileKey kFileOnly[] = {
    {"LIMITS:VEL_MAX", &TMotorCalibration::MaxVelocity, 100},
    {"LIMITS:ACC_MAX", &TMotorCalibration::MaxAcceleration, 100},
    {"CALIBRATION:FREQ_RES", &TMotorCalibration::Resonance, 5},
    {"DEFAULTS:AMPL_DEF", &TMotorCalibration::MeasureAmplitude, 2},
    {"PROPERTIES:MASS_ARM", &TMotorCalibration::MassArmature, 28},
    {"PROPERTIES:MASS_MAG", &TMotorCalibration::MassMagnet, 8800},
    {"CALIBRATION:FORCE", &TMotorCalibration::ForceCoeff, 6.43},
};

bool GivesFloat(const ConfigList& list, const char* key) {
  // Peek does not mark the entry read, so the Override that follows still counts as reading it.
  const auto text = list.Peek(key);
  return text && platform::ParseDouble(*text).has_value();
}

}  // namespace

void ReadMotorCalibration(ConfigList& uploaded, ConfigList& file, TMotorCalibration& m) {
  for (const auto& [key, field] : {std::pair{"HEADER:DEVICE_NAME", &TMotorCalibration::DeviceName},
                                   std::pair{"HEADER:PART_NUMBER", &TMotorCalibration::PartNumber},
                                   std::pair{"HEADER:SERIAL_NUMBER", &TMotorCalibration::SerialNumber}}) {
    GetConfigString(uploaded, key, m.*field, "");
    OverrideConfigString(file, key, m.*field);
  }
  for (const LayeredKey& k : kLayered) {
    GetConfigFloat(uploaded, k.key, m.*k.field, k.defaultValue);
    if (k.listOnly) continue;
    // This is decided before the override, so the head limits copy the frequency only when the
    // file supplied a valid one. An uploaded value alone leaves MinFrequencyHead and
    // MaxFrequencyHead as they were.
    const bool fromFile = GivesFloat(file, k.key);
    OverrideConfigFloat(file, k.key, m.*k.field);
    if (fromFile && k.field == &TMotorCalibration::MinFrequency) m.MinFrequencyHead = m.MinFrequency;
    if (fromFile && k.field == &TMotorCalibration::MaxFrequency) m.MaxFrequencyHead = m.MaxFrequency;
  }
  // The file names the amplitude limit LIMITS:MAX_AMPL, while the uploaded list's
  // AMPLSERVO:MAXAMPL above is listOnly.
  OverrideConfigFloat(file, "LIMITS:MAX_AMPL", m.MaxAmplitude);
  GetConfigInteger(uploaded, "MM_ALARMS:ENCODERALARM", m.EncoderAlarm, 1);
  // MinAmplitude is fixed at 0 whatever either list holds.
  m.MinAmplitude = 0;
  for (const FileKey& k : kFileOnly) GetConfigFloat(file, k.key, m.*k.field, k.defaultValue);
  OverrideConfigFloat(file, "DEFAULTS:FREQ_DEF", m.MeasureFrequency);
  OverrideConfigFloat(file, "DEFAULTS:CURRENT_DEF", m.MeasureCurrentLimit);
}

int LoadMotorConfiguration(ConfigList& uploaded, const ModuleLoadInput& in, TMotorCalibration& motor,
                           ConfigReporter& report) {
  int result = 0;
  ConfigList file;
  // A simulated motor leaves file empty, so every Override is a no-op and neither message is
  // shown.
  if (!in.simulated) {
    if (ParseConfigFile(in.fileName, file, report) == kParseInvalidLine) {
      report.Status(1, "Incorrect MOTOR CFG file");
      report.ErrorBox("Incorrect MOTOR CFG file");
      result = 1;
    }
    // Missing uploaded data is reported but does not change result; the defaults fill the fields.
    if (uploaded.Empty()) {
      report.Status(1, "Incorrect or missing MOTOR Module SROM data");
      report.ErrorBox("Motor SROM data is missing. This may affect measurements.");
    }
  }
  ReadMotorCalibration(uploaded, file, motor);
  if (RefuseEmptyRange(in.fileName, "LIMITS:FREQ_MIN", motor.MinFrequency, "LIMITS:FREQ_MAX", motor.MaxFrequency,
                       report)) {
    // When the layered minimum exceeds the maximum, both limits go back to the uploaded values or
    // the struct defaults, ignoring the file. The head limits take the defaults, and result
    // becomes 1.
    const TMotorCalibration defaults;
    GetConfigFloat(uploaded, "LIMITS:FREQ_MIN", motor.MinFrequency, defaults.MinFrequency);
    GetConfigFloat(uploaded, "LIMITS:FREQ_MAX", motor.MaxFrequency, defaults.MaxFrequency);
    motor.MinFrequencyHead = defaults.MinFrequencyHead;
    motor.MaxFrequencyHead = defaults.MaxFrequencyHead;
    result = 1;
  }
  // This runs after the layering, so every key the layering read is already marked.
  CheckUnreadKeys(in.fileName, file, report);
  return result;
}

}  // namespace sorbex::config
