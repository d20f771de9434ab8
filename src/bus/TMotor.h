#pragma once
// The motor module driver: origin setting, positioning with current-based stall detection,
// oscillation at a set amplitude and frequency, the motion results of a DC measurement, shut-down.
// Positions are motor millimetres (larger is higher), currents amperes, frequencies hertz.
//
// One operation at a time (main, measurement, locate or scan thread); the waits end at
// deactivation and, for the moves and settle loops, at MotionAbort and at the caller's stop token.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stop_token>
#include <string>

#include "bus/BusRecords.h"
#include "bus/TCAN.h"
#include "bus/TModule.h"
#include "config/ConfigList.h"
#include "config/ConfigReporter.h"
#include "config/MotorCalibration.h"

namespace sorbex::bus {

// The 20-byte record of parameter 123, in millimetres after the driver's conversion.
struct TMotorResults {
  float Ampl_i = 0;
  float Ampl_q = 0;
  float Ampl_i2 = 0;
  float Ampl_q2 = 0;
  std::uint16_t Cycles = 0;
  std::uint8_t ErrorCode = 0;
  std::uint8_t Signature = 0;

  static constexpr std::size_t kRecordBytes = 20;
};

// How a move ended, beside the bus status MoveToPosition returns.
enum class MoveOutcome {
  kReached,   // within 0.1 mm of the target
  kStalled,   // the current passed the stall threshold; the target was reset to where it stopped
  kTimedOut,  // the deadline passed first
  kStopped,   // the module reported the travel over short of the target
  kAborted,   // MotionAbort, or the caller's stop token
  kMotorOff,  // the motor was or went off
};

// How a move ended, in the operator's words ("stalled", "ran out of time").
const char* MoveOutcomeText(MoveOutcome outcome);

struct MoveReport {
  MoveOutcome outcome = MoveOutcome::kMotorOff;
  double position = 0;  // the last actual position read
  double current = 0;   // the last current read
};

// What the driver takes over from the settings file and from the parts built elsewhere.
struct MotorSettings {
  int node = 0;                 // "MOTOR CAN"; 0 or below: the link's motor node
  double maxFollowError = 30;   // "MAX FOLLOW ERROR"
  int enableFollowError = 0;    // "ENABLE FOLLOW ERROR"
  std::string configFileName;   // the motor configuration file; empty reads as missing
  // The configuration reader's messages (default: status lines through the link).
  std::shared_ptr<config::ConfigReporter> reporter;
  std::function<bool()> ovenActive;         // the oven is in use: amplitudes above 2 mm are cut
  std::function<void()> stopAcMeasurement;  // the AC module's StopMeasurement
};

// Remembered between operations; read by the status poll and the locate code on other threads.
struct MotorStatus {
  std::atomic<double> LastFrequency{1000};  // a frequency the option never sets
  std::atomic<double> LastAmplitude{1000};
  std::atomic<double> MotorHeatsinkTemp{0};
  std::atomic<double> MotorBoardTemp{0};
  std::atomic<std::int64_t> LastTemperatureReadMs{-1};
};

struct MotorCaptureSample {
  double timeStamp = 0;
  std::uint32_t word = 0;
};

// The motor's part of a centring scan's capture: its process data 1, kept while capturing is set.
// Owned and reset by the centring scan.
struct MotorScanCapture {
  std::atomic<bool> capturing{false};
  CaptureBuffer<MotorCaptureSample> pdo1;

  void Reset() { pdo1.Reset(); }
};

// The description lines of the motor's fatal faults, -1 until Initialize finds them.
struct MotorEmergencyNumbers {
  std::atomic<int> encoder{-1};          // "{8,0}"
  std::atomic<int> followingError{-1};   // "{8,1}"
  std::atomic<int> complianceHigh{-1};   // "{7,20}"
  std::atomic<int> complianceLow{-1};    // "{7,21}"
};

class TMotor final : public TModule {
 public:
  static constexpr double kStallThreshold = 0.05;  // A, every caller but the touchdown
  static constexpr double kOvenMaxAmplitude = 2;   // mm
  static constexpr double kDefaultFrequency = 40;  // Hz, when the calibration gives none
  static constexpr double kDefaultVelocity = 7.5;  // mm/s, when neither velocity is above 0
  static constexpr double kMinShutdownTravel = 75;
  static constexpr double kReachedBand = 0.1;      // mm
  // A move's deadline never lies further out than this (ms).
  static constexpr std::int64_t kMaxMoveMs = 30000;
  // WaitForAmplitude waits at most this long in all.
  static constexpr std::int64_t kSettleBudgetMs = 2000;
  // Bounds the poll loop of a simulated move, whose waits are skipped.
  static constexpr int kMaxSimulatedPolls = 10000;

  TMotor(std::shared_ptr<BusLink> link, MotorSettings settings = {});
  ~TMotor() override;

  using TModule::ReadSDO;
  // Keeps the simulated motor's bookkeeping and the fault rule for state writes.
  int SendSDO(int param, double value) override;
  int SendSDO(int param, int value) override;

  int ReadMotorResults(int param, TMotorResults& results);
  int Initialize(int CanId);
  int Finalize(bool IsReset);
  // The wait for the motion to follow ends early at stop.
  int SetAmplitude(double NewAmplitude, double Rate = 0, std::stop_token stop = {});
  int WaitForAmplitude(double frequency, std::stop_token stop = {});
  int SetOscillation(double Amplitude, double Frequency, bool bInit = false);
  int StartOscillate();
  // 0 or a bus status; 1 when the motor is off or MotionAbort (or stop) ends the move.
  int MoveToPosition(double threshold, double direction, double target, MoveReport* report = nullptr,
                     std::stop_token stop = {});
  int ShutDownMotor();
  int UpdateMotorTemperatures();
  // Reads the alive indication (129); true once it has read with an error or as 0 twice in a row.
  bool MotorOffline();
  // The run recovery's module reset: ShutDownMotor, then the reset command. The reset's status.
  int ResetModule();

  config::TMotorCalibration Calibration;
  config::ConfigList SromData;
  MotorStatus Status;
  // Switched off at Initialize for old firmware.
  std::atomic<int> EnableFollowError{0};
  // Set when a state write was skipped because of a motor fault (the caller's write reported 0).
  std::atomic<bool> StateWriteSkipped{false};
  MotorScanCapture Capture;
  MotorEmergencyNumbers EmergencyNumbers;
  // 0 none, 2 seen by the emergency event, 3 handled by the emergency check.
  std::atomic<int> MotorFault{0};

  void OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) override;
  void OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>& data) override;
  std::string FatalFaultText(int description) const override;
  int FaultState() const override { return MotorFault.load(); }
  void MarkFaultHandled() override { MotorFault.store(3); }

 private:
  void Wait(std::int64_t ms, std::stop_token stop = {});
  void ResetSimulation();
  // Without a file value the measurement frequency is 40 Hz and the measurement current limit the
  // module's own limit, never 0.
  void LoadConfiguration();
  void ApplyVersionRule();
  void RememberEmergencyNumbers();
  int ConfigureFromOff();
  int RedefineOrigin(int state);
  double FrequencyOrDefault(double frequency) const;

  MotorSettings settings_;
  int deadReads_ = 0;
  std::mt19937 random_{20260101};  // the simulated motion results' scatter
};

// A factory for TCAN: the motor with these settings on the link's motor node.
std::function<std::shared_ptr<TModule>(const std::shared_ptr<BusLink>&)> MotorFactory(MotorSettings settings);

}  // namespace sorbex::bus
