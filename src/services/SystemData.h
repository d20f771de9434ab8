/*
 * Holds the default values of the option-wide settings and state, and of the module drivers'
 * settings. Both structs are plain aggregates with default member initializers and no behaviour.
 */
#pragma once
// The option-wide settings and state record, and the settings that the module drivers take over
// when they are built.
#include <array>
#include <cstdint>
#include <string>

namespace sorbex::services {

struct TSystemData {
  int MaxSorbexColumns = 53;
  std::string ByAppForFile;

  int RawFileMode = 1;
  int LineFrequency = 60;
  double OpenTemperature = 305;
  int OverrideMagErr = 0;
  int uu_units = 0;
  double emu_to_uu = 1;
  std::string InUseForce;
  int DebugMode = 0;
  std::uint32_t TraceMode = 0;
  double DebugTemperature = -1;
  int AutoReset = 0;
  int HeartbeatTime = 30;
  int AdvancedLocate = 0;
  int HarmonicOverride = -1;
  int Harmonics = 0;
  double ChiSquareGood = 0.997;
  double ChiSquareMin = 0.5;
  double ChiSquareBad = 0.2;
  int ShowVantorNulling = 0;
  double DeltaTime = 10;
  double DeltaTemp = 10;
  double DeltaField = 0;
  double MotorIdleTimeout = 60000;  // ms
  double FieldTimeout = 30;         // minutes
  // The 30-minute FieldTimeout as a fraction of a day: 30 / 1440 ≈ 0.0208. It is a separate field
  // with its own initializer, so changing one default does not change the other.
  double FieldTimeoutDays = 30.0 / 1440;
  int EPS_Cycles = 5;
  double EPS_VentTime = 15;  // s
  double EPS_PumpTime = 60;  // s
  // Each of the three DataMap arrays has three entries, value-initialized to empty strings, false
  // and zero.
  std::array<std::string, 3> DataMapFile{};
  std::array<bool, 3> DataMapping{};
  std::array<std::uint32_t, 3> DataMapFlags{};
  bool bGlobalQmap = false;
  double MinimumScanField = 2;
  int Diagnostics = 0;
  double AutorangeHigh = 0.8;
  double AutorangeLow = 0.0444;
  double ADCmaxVoltage = 4.5;
  int PdoScanSample = 1;
};

// Settings-file values that belong to the module drivers and their configuration files.
struct ModuleSettings {
  std::string coilSerial;
  int sorbexCan = 22;
  std::string sorbexIdn = "SORBEX";
  double minAcAmplitude = 0;
  double maxAcAmplitude = 15;
  double minAcFrequency = 10;
  double maxAcFrequency = 10000;
  double maxNullingField = 1;
  std::string motorSerial;
  int motorCan = 10;
  int shutdownDelay = 30;
  double maxSinkTemperature = 0;
  double maxBoardTemperature = 0;
  // Held in milliseconds as a double, so 60000 is 60 s.
  double shutdownTemperatureDelayMs = 60000;
  double maxFollowError = 30;
  double minFollowError = 5;
  int enableFollowError = 0;
  std::string ovenSerial;
  int ovenCan = 12;
  int ovenType = 0;
  int tamrixCan = 2;
  int showReprocessDialog = 0;
  int showPdoPushDialog = 0;
};

}  // namespace sorbex::services
