#pragma once
// The coilset calibration, read from the coil configuration file.
#include <array>
#include <complex>
#include <string>

#include "config/IdealWaveforms.h"
#include "config/CoilEntry.h"
#include "config/ConfigList.h"
#include "config/ConfigReporter.h"
#include "tables/TableXY.h"

namespace sorbex::config {

// One controller set of the coilset thermometer's temperature control (sections FSETTLE_PID and
// NOOSHOOT_PID of the coil file).
struct TTempPIDParams {
  int BankHandle = 0;
  double NearKp = 4.2;
  double NearTi = 50;
  double NearTd = 265;
  double MaxOutput = 40;
  double MinOutput = -20;
  double MinRate = 1;
  double RampKp = 7;
  double RampTi = 30;
  double RampTd = 10;
  double MaxIntegral = 100;
  double BrakeTime = 300;
  double FinalRampRate = 1;
  double StartRampTime = 30;
  double PIDMaxTempBand = 2.5;
  double OutOfRampMode = 1.2;
  double InitIntegralFactor = 1;

  // The sixteen controller values in the order the module's bank holds them.
  std::array<double, 16> Values() const;
};

inline constexpr int kMaxTrimTables = 10;

struct TCoilCalibration {
  std::string DeviceName;
  std::string PartNumber;
  std::string SerialNumber;
  double CalibrationFrequency = 40;
  std::string ThermCal;
  int UserTempIx = 25;
  std::string UserTemp = "402,405,0,1";
  std::string MRCal;
  std::complex<double> DCMomentCalFactor{1, 0};
  std::complex<double> ACMomentCalFactor{1, 0};
  std::string AmplitudeCal = "0,1,100,1";
  tables::TTableXY AmplitudeCorrection;
  double CoilCenter = 40.1;
  double Shrinkage = 0;
  double Delay = 0;
  double AcDelay = 0;
  // Not reset by a load: only the file (or the locate) gives it a value.
  double SampleOffset = NotSetValue;
  double ImageMean = 600;
  double ImageRatio = 1;
  double ImageRRR = 110;
  double CoilRRR = 100;
  double ChamberRRR = 150;
  int TwoPointAC = 0;
  double CalCoilPolarity = 1;
  int CalCoilModeNormal = 0;
  int CalCoilModeReversed = 1;
  double SensitivityK = 1.0 / 1210;
  double CalCoilRatioR = 0.15;
  double Tp1 = 0;
  double Tp2 = 0.000175644986750667;
  double Ts1 = 3.2184471747906e-06;
  double Ts2 = -1.8156555063e-09;
  std::string sTc1 = "0.00000149765597228469";
  std::string sTc2 = "-0.0000015031659164146";
  std::string sTx1 = "0";
  tables::TTableXY Tc1Table;
  tables::TTableXY Tc2Table;
  tables::TTableXY Tx1Table;
  double Tc1 = 0.00000149765597228469;
  double Tc2 = -0.0000015031659164146;
  double Tx1 = 0;
  double Ti1 = 0.000230109399827701;
  double Ti2 = 0.00024391927424018;
  double Tj1 = 1.000000746914147e-05;
  double Tj2 = 0.000160000055844286;
  double Alpha = -2e-12;
  int TauCorrection = 6;
  int bogusT = 0;
  // The AC run's starting simulated temperature: 2 with "BOGUS=1", else 0.
  double SimulatedStartTemperature = 0;
  std::string sTrimTable;
  int nTrimTables = 0;
  std::array<tables::TTableXY, kMaxTrimTables> TrimRatioTable;
  std::array<tables::TTableXY, kMaxTrimTables> TrimPhaseTable;
  double modBoverI = 0.085;
  double trimBoverI = 0;
  double MaxDriveCurrent = 200;
  double CoilCC = 19.9136;
  TTempPIDParams FastSettlePID;
  TTempPIDParams NoOvershootPID;
};

struct CoilLoadInput {
  std::string fileName;  // from CoilConfigFileName; empty (a serial that is not plain) reads as missing
  std::string productName = "SORBEX II";
  bool acSimulated = false;
  bool vantorMode = false;
  config::CoilGeometry geometry{};
};

inline constexpr int kCoilLoaded = 0;
inline constexpr int kCoilDefaults = 1;  // the file was missing, invalid or refused: defaults apply

// Reads the coil file into coil and ends with the coilset's ideal response. A missing or invalid
// file, or one whose RRR values or IMAGE RATIO are not above 0, gives the defaults after its message; then the
// result is kCoilDefaults (kCoilLoaded when the AC module is simulated and the file is missing).
// SampleOffset keeps its value unless the file gives one.
int LoadCoilConfiguration(const CoilLoadInput& in, TCoilCalibration& coil, config::IdealWaveforms& ideal,
                          ConfigReporter& report);

// The keys, the "PROPERTIES" overrides, the derived values and the unread-key report of a parsed
// coil file (no RRR check, no ideal response). fileName names the file in messages.
void ReadCoilCalibration(ConfigList& list, const CoilLoadInput& in, TCoilCalibration& coil, ConfigReporter& report);

// Shows "Invalid coil calibration entry: " for each RRR value or IMAGE RATIO of the list that is
// not above 0 and tells whether there was one. The entries stay unread.
bool RefuseNonPositiveCoilValues(const ConfigList& list, ConfigReporter& report);

}  // namespace sorbex::config
