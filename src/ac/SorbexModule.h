#pragma once
// The AC measurement module's driver: identification and calibration, drive, frequency,
// averaging, gain and mode, start and stop, result blocks, coil constants, the coilset
// thermometer's bridge, and the simulated module's results.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "config/IdealWaveforms.h"
#include "ac/RawMeasureResults.h"
#include "ac/SorbexDataBlock.h"
#include "ac/SorbexModuleSeams.h"
#include "bus/BusRecords.h"
#include "bus/TCAN.h"
#include "bus/TModule.h"
#include "config/CoilCalibration.h"
#include "config/ConfigList.h"
#include "config/SorbexCalibration.h"
#include "dc/VsmMeasurement.h"
#include "services/SystemData.h"

namespace sorbex::ac {

// What the driver is built with. Records left null are the driver's own.
struct SorbexEnvironment {
  std::string productName = "SORBEX II";
  bool vantorMode = false;
  std::string identity = "SORBEX";   // the settings' module identity text ("VANTOR" in that variant)
  std::string coilFileName;          // empty: the coil record keeps its values
  services::TSystemData* systemData = nullptr;
  config::TSorbexCalibration* calibration = nullptr;
  config::TCoilCalibration* coil = nullptr;
  config::IdealWaveforms* ideal = nullptr;
  config::ConfigList* calibrationList = nullptr;  // the uploaded list 1
  SorbexHooks hooks;
  std::uint32_t randomSeed = 5489;   // the simulated results' noise
};

// Statuses of the driver's own failures.
inline constexpr int kStartFailedStatus = -1;    // the run command could not be written
inline constexpr int kStartTimeoutStatus = -2;   // the module never reported measuring
inline constexpr int kShortBlockStatus = 19;     // the result block came back shorter than 190 bytes
inline constexpr int kNotIdentifiedStatus = 1;
inline constexpr int kFieldNotZeroStatus = -3;   // stopped, but the drive field does not read 0

struct AcCaptureSample {
  double timeStamp = 0;
  double first = 0;
  double second = 0;
};

// The AC module's part of a centring scan's capture: its process data 2 and 3 (two reals each),
// kept while capturing is set. Owned and reset by the centring scan.
struct AcScanCapture {
  std::atomic<bool> capturing{false};
  bus::CaptureBuffer<AcCaptureSample> pdo2;
  bus::CaptureBuffer<AcCaptureSample> pdo3;

  void Reset() {
    pdo2.Reset();
    pdo3.Reset();
  }
};

// The description lines that matter to the module's events, -1 until Initialize finds them.
struct SorbexEmergencyNumbers {
  std::atomic<int> line13_17{-1};      // "{13,17}"
  std::atomic<int> dspMissing{-1};      // "{14,0}"
  std::atomic<int> dspProgramming{-1};  // "{14,1}"
  std::atomic<int> stopMeasuring{-1};   // "{15,4}"
};

class TSorbexModule final : public bus::TModule {
 public:
  static constexpr std::int64_t kStartTimeoutMs = 10000;
  static constexpr std::int64_t kStartPollMs = 25;
  static constexpr std::int64_t kStopTimeoutMs = 1000;
  static constexpr std::int64_t kStopPollMs = 100;
  static constexpr int kMaxHarmonicSlots = kBlockHarmonics;
  // Nulling: the module's statuses and commands, the procedures' results, waits and limits.
  static constexpr int kNullingFailed = 4;
  static constexpr int kNullingFinished = 5;
  static constexpr int kNullingTargetPhase = 3;
  static constexpr int kNullingTargetPhaseCommand = 3;
  static constexpr int kNullingFailedResult = 1;
  static constexpr int kNullingTimeoutResult = 2;
  static constexpr int kDrTimeoutResult = 1;
  static constexpr int kDrStoppedResult = 2;
  static constexpr std::int64_t kNullingSettleMs = 1000;
  static constexpr std::int64_t kNullingPollMs = 500;
  static constexpr std::int64_t kNullingMinLimitMs = 30000;
  static constexpr std::int64_t kNullingMaxLimitMs = 86'400'000;  // a day: guards a silly duration
  static constexpr std::int64_t kDrStepMs = 100;
  static constexpr std::int64_t kTargetPhasePollMs = 100;
  static constexpr std::int64_t kTargetPhaseLimitMs = 1'800'000;
  static constexpr int kTargetPhaseFirmware = 1320;
  static constexpr double kDrFirstNullingField = 0.001;
  // The standard nulling's time limit for points of duration seconds: 4 x duration, at least 30 s.
  static std::int64_t NullingTimeLimitMs(double duration);
  // Degrees into [0, 360); not finite → 0.
  static double WrapPhaseDegrees(double degrees);

  TSorbexModule(std::shared_ptr<bus::BusLink> link, SorbexEnvironment environment = {});

  int StartMeasureFlags = 0;
  dc::TFields StartMeasureReadings = dc::NotSetFields();
  int HarmonicMask = 0;
  double SignalScale = 25;
  int HarmonicsFW = 0;
  int MaxConcurrentHarmonics = 0;

  // The coilset thermometer's process data 1, with the temperature tracker's accumulators.
  bus::CoilThermometerRecord Thermometer;
  AcScanCapture Capture;
  SorbexEmergencyNumbers EmergencyNumbers;
  // The DSP card's fault: 0 none, 2 seen by the emergency event, 3 handled by the emergency check.
  std::atomic<int> SorbexFault{0};

  int Initialize();
  int Finalize(bool IsReset);

  void OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) override;
  void OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>& data) override;
  std::string FatalFaultText(int description) const override;
  int FaultState() const override { return SorbexFault.load(); }
  void MarkFaultHandled() override { SorbexFault.store(3); }

  int SetDriveField(double field);
  int SetDriveFrequency(double freq);
  int SetAveragingTime(int mode, double duration, double cycles, double frequency);
  int GetDriveField(double& field);
  int GetDriveFrequency(double& freq);
  double GetAveragingTime();
  int GetMeasureCount();
  // The read's status; n is the result number (unchanged when the read failed).
  int GetResultNumber(int& n);
  int GetMeasureStatus();
  int StartMeasurement() { return StartMeasurement("AC"); }
  int StartMeasurement(const std::string& strace);
  int StopLockin();
  int StopMeasurement(bool zeroField);
  int ReadGain(double& dGain);
  int WriteGain(double dGain);
  int SetMeasureMode(int mode, int harmonic);
  int GetMeasureMode();
  int SetCoilsBoverI(double ModBoverI, double TrimBoverI);
  int GetCoilsBoverI(double& ModBoverI, double& TrimBoverI);
  int GetTrimPhase(double& phase);
  int GetTrimRatio(double& ratio);
  int SetTrimPhase(double phase);
  int SetTrimRatio(double ratio);
  int SendReverseHeartbeat(int timeout);
  int ReadResults(TSorbexDataBlock& tResults, TRawMeasureResults& rawResults);
  double SimulateSignal(double z, int MeasureMode) const;
  int SimulateMeasurement(TSorbexDataBlock& tResults, int measureType);
  void GetCalibrationItems();
  void Trace1(std::uint32_t opNumber);

  int SetBridgeIVmode(int mode);
  int SetBridgeState(int state);
  int SetBridgeCurrent(double current);
  int SetBridgeVoltage(double voltage);
  int SetBridgePower(double power);
  int ReadBridgeResistance(double& resistance);
  int ReadThermometer(double& kelvin);
  int SetTableState(int mode);
  int SetMrTableState(int mode);
  int SetTableNumber(int tableType, int tableNumber);
  int SetTableName(int tableType, const std::string& tablename);

  // Nulling: the module's trim coil cancels the empty coilset's background. Each returns 0 or the
  // failure's code; stopRequested is the run's stop (empty: never).
  // nullMode: 0 off, 1 search the trim, 3 target-phase nulling (Vantor).
  int NullCoil(int nullMode);
  // The variant's nulling, then the trim the module uses read back into TrimRatio and TrimPhase.
  int NullSignal(double amplitude, double frequency, double duration, int iNulling, double targetPhase,
                 int& NullStatus, double& TrimRatio, double& TrimPhase,
                 const std::function<bool()>& stopRequested = {});
  // The module searches the trim at the drive (at most MaxNullingField): 0, 1 failed or stopped,
  // 2 time-out. Nulling is off again after a failure.
  int NullSignalStandard(double amplitude, double frequency, double duration, int& NullStatus, double& TrimRatio,
                         double& TrimPhase, const std::function<bool()>& stopRequested = {});
  // The coil file's trim tables by frequency, then the optional target-phase nulling; measuring
  // restarts unless stopped: 0, 2 stopped, 1 target-phase failure or time-out, or a bus status.
  int NullSignalDR(double amplitude, double frequency, double duration, int iNulling, double targetPhase,
                   int& NullStatus, double& TrimRatio, double& TrimPhase,
                   const std::function<bool()>& stopRequested = {});
  int SetNullingField(double field);
  int SetNullingFrequency(double freq);
  int SetNullingTime(double seconds);
  int GetNullingField(double& field);
  int GetNullingStatus(int& status);
  int SetDrTargetPhase(double phase);

  // Working limits and what the module last accepted.
  double MaxField() const { return maxField_; }
  double MinField() const { return minField_; }
  double MaxFrequency() const { return maxFrequency_; }
  double MinFrequency() const { return minFrequency_; }
  double LastField() const { return lastField_; }
  double LastFrequency() const { return lastFrequency_; }
  double LastAveragingTime() const { return lastAveragingTime_; }

  SorbexEnvironment& Environment() { return env_; }
  services::TSystemData& SystemData() { return *system_; }
  config::TSorbexCalibration& Calibration() { return *calibration_; }
  config::TCoilCalibration& Coil() { return *coil_; }
  config::IdealWaveforms& Ideal() { return *ideal_; }
  config::ConfigList& CalibrationList() { return *calibrationList_; }

 private:
  int InitializeSimulated();
  int InitializeLive();
  void DiscoverHarmonics();
  void SetUpLineAndMonitor();
  int SetUpProcessData();
  void ReadWorkingLimits();
  void LoadModuleCalibration();
  void LoadCoil();
  int StopIfBusy();
  void Wait(std::int64_t ms);
  void TraceSteps(const std::string& text);
  void TraceRawData(const TSorbexDataBlock& block, const TRawMeasureResults& raw);
  void NoteFailedRead(const char* what, int status);
  dc::TFields ReadPlatform() const;
  double Clamp(double value, double low, double high, const char* what);

  SorbexEnvironment env_;
  services::TSystemData ownSystem_;
  config::TSorbexCalibration ownCalibration_;
  config::TCoilCalibration ownCoil_;
  config::IdealWaveforms ownIdeal_;
  config::ConfigList ownList_;
  services::TSystemData* system_;
  config::TSorbexCalibration* calibration_;
  config::TCoilCalibration* coil_;
  config::IdealWaveforms* ideal_;
  config::ConfigList* calibrationList_;

  double maxField_ = 15;
  double minField_ = 0;
  double maxFrequency_ = 10000;
  double minFrequency_ = 10;
  double lastField_ = 0;
  double lastFrequency_ = 0;
  double lastAveragingTime_ = 0;
  double trimRatio_ = 0;
  double trimPhase_ = 0;
  double bridgeResistance_ = 0;
  double thermometer_ = 0;
  int simResultCounter_ = 0;
  std::mt19937 random_;
};

// A factory for TCAN's module factories, building drivers with environment.
std::function<std::shared_ptr<bus::TModule>(const std::shared_ptr<bus::BusLink>&)> SorbexModuleFactory(
    SorbexEnvironment environment = {});

}  // namespace sorbex::ac
