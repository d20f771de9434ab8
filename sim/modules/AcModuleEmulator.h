#pragma once
// The AC measurement module (node 22; 29 in the Vantor variant): the lock-in with its set-points,
// read-backs, status, result cadence and gains, the result block, limits and harmonics, line
// frequency, monitor output, coil constants, the trim coil with its nulling search, the waveform
// capture, the reverse heartbeat, the coilset thermometer's bridge and process data, and the
// channel process data for scans. What its inputs see comes from a LockinSignal; without one they
// read 0.
//
// Trim: while on, both channels gain -ratio * e^{i phase} * LockinSignal::TrimReference (AC modes
// only). Nulling command 1 searches for kNullingSearchMs (status 1) and sets ratio and phase so
// that LockinSignal::Background at the nulling field and frequency is cancelled (status 5), or
// fails (status 4); 3 runs the target-phase nulling (status 3 for kTargetPhaseMs, then 5); 0
// switches the trim off (status 0). Ratio and phase written over the bus are used as given.
//
// Capture: 255 then 0 written to 0x6400 sub 1 arms it; after the waves of sub 2 at the frequency
// in use it reads 1, and 0x6401 sub 1 and sub 2 each give the next of kWaveformPoints samples of
// one period of channel 1 and channel 2 (volts), then answer with the abort kNoData.
//
// Timing (process clock): a start shows status 5 for kBusyMs, then 2; each averaging period
// publishes one result from kSubSamples sub-samples spread over the window; a stop reaches status
// 0 after kStopMs. Overload (ADC level = SignalScale x gain x |input| above kAdcLimitV) shows 3
// when no result was published yet, 4 afterwards; both hold until a stop (or, for 3, a new start)
// and publish nothing. A start is refused (SDO abort) while the status is 4 or 5.
#include <atomic>
#include <complex>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/modules/AcResultBlock.h"
#include "sim/modules/CanSlave.h"
#include "sim/modules/CoilThermometerBridge.h"
#include "sim/modules/LockinSignal.h"

namespace sorbex::sim::modules {

class AcModuleEmulator final : public CanSlave {
 public:
  static constexpr int kNode = 22;
  static constexpr int kVantorNode = 29;
  static constexpr std::int64_t kBusyMs = 100;
  static constexpr std::int64_t kStopMs = 50;
  static constexpr std::int64_t kHousekeepingMs = 100;
  static constexpr std::int64_t kThermometerPdoMs = 1000;
  static constexpr int kSubSamples = 20;
  static constexpr double kAdcLimitV = 4.5;
  static constexpr double kDefaultSignalScale = 25;
  static constexpr float kMaxDrive = 17;
  static constexpr float kMinDrive = 0;
  static constexpr float kMaxFrequency = 10000;
  static constexpr float kMinFrequency = 10;
  static constexpr std::uint16_t kMaxConcurrentHarmonics = 5;
  static constexpr std::uint16_t kFirmwareHarmonics = 10;

  enum Status : std::uint8_t { kStopped = 0, kMeasuring = 2, kRailedAtStart = 3, kRailed = 4, kBusy = 5 };
  enum NullingStatus : std::uint8_t {
    kNullingIdle = 0,
    kNullingSearching = 1,
    kNullingTargetPhase = 3,
    kNullingFailed = 4,
    kNullingFinished = 5
  };
  // The search takes kNullingSearchBaseMs plus three nulling averaging times (0x6010 sub 3,
  // within 0.1 to 10 s): 3.5 s at the 1 s the option writes.
  static constexpr std::int64_t kNullingSearchBaseMs = 500;
  static constexpr std::int64_t kTargetPhaseMs = 5000;
  // A background beyond this ratio is out of the trim coil's reach: the search fails.
  static constexpr double kMaxTrimRatio = 10;
  static constexpr int kWaveformPoints = 64;
  static constexpr int kWaveformAveraged = 20;  // at most this many periods go into the average

  // The port comes last, as the test fixtures hand it over.
  AcModuleEmulator(int node, std::unique_ptr<cancomm::Transport> port) : AcModuleEmulator(node, false, std::move(port)) {}
  AcModuleEmulator(int node, bool vantor, std::unique_ptr<cancomm::Transport> port);
  ~AcModuleEmulator() override;

  void SetSignal(std::shared_ptr<LockinSignal> signal);

  // What the module shows (safe from any thread).
  std::uint8_t MeasureStatus();
  std::int32_t ResultNumber();
  std::vector<std::uint8_t> ResultBlock();
  double GainInUse();
  bool DriveOn();

  // Fault injection (the base adds the boot loader, silence and SDO time-outs).
  void SetForcedRailing(bool on);                  // every sub-sample overloads
  void SetStuckStatus(std::optional<std::uint8_t> status);  // status reads this, whatever happens
  void SetHeartbeatIgnored(bool ignored);          // reverse-heartbeat writes are lost
  void SetNullingFault(bool on);                   // trim searches begun from now on fail (status 4)
  void SetStuckNullingStatus(std::optional<std::uint8_t> status);  // 0x6011 sub 3 reads this
  void SetWaveformPoints(int points);              // samples per captured period (1 to 4096)
  // The coilset thermometer's faults, from now on (kNone clears).
  void SetThermometerFault(CoilThermometerBridge::Fault fault);
  // The field at the coilset (Oe) that the thermometer's magnetoresistance sees; default 0.
  void SetFieldSource(std::function<double()> fieldOe);
  // What the module reports as the coilset temperature now (K).
  double ThermometerReading();

  // The trim in use: ratio, phase in degrees, and whether it is on.
  struct Trim {
    double ratio = 0;
    double phaseDeg = 0;
    bool on = false;
  };
  Trim TrimInUse();
  std::uint8_t NullingStatusNow();

 protected:
  void OnReset() override;
  void OnPowerOff() override;

 private:
  struct Applied {
    double drive = 0;
    double frequency = 0;
    double averagingS = 0;
    double gainSetting = 1;  // 1, 10, 100 or -2
    double gain = 1;
    std::uint16_t mode = 0;
    std::uint16_t harmonicMask = 0;
  };

  void AddObjects(ObjectDictionary& d);
  void AddTrimObjects(ObjectDictionary& d);
  void AddThermometerHooks(ObjectDictionary& d);
  void AddWaveformObjects(ObjectDictionary& d);
  // Under the slave's lock (write hooks).
  std::uint32_t OnNullingCommand(std::uint8_t command);
  std::uint32_t OnCaptureControl(std::uint8_t value);
  void ResetTrimAndCaptureLocked();
  void FinishSearch(std::uint64_t epoch, bool doomed);
  void FinishTargetPhase(std::uint64_t epoch);
  void FinishCapture(std::uint64_t epoch);
  std::complex<double> TrimLocked() const;
  void SetTrimOnLocked(bool on);
  // Called with the slave's lock held (from write hooks): no Locked() inside.
  std::uint32_t OnRunCommand(std::uint8_t command);
  void ApplySetPointsLocked();
  void StopLocked(bool immediate);
  void SetStatusLocked(std::uint8_t status);
  double SignalScaleLocked() const;
  LockinSettings SettingsLocked() const;

  void Enter(std::uint64_t epoch);          // busy → measuring
  void SubSample(std::uint64_t epoch, int index);
  void Publish(std::uint64_t epoch);
  void Housekeeping();
  LockinSample Sample(const LockinSettings& settings);
  double AdcLevel(const LockinSample& s, double gain) const;
  double BestGain(double inputV) const;

  ObjectDictionary* dict_ = nullptr;  // only under the slave's lock
  const bool vantor_;

  // Under the slave's lock.
  std::shared_ptr<LockinSignal> signal_;
  Applied applied_;
  std::uint8_t status_ = kStopped;
  bool measuring_ = false;
  std::uint64_t epoch_ = 0;
  std::int64_t windowStartUs_ = 0;
  std::vector<LockinSample> window_;
  std::int32_t resultNumber_ = 0;
  bool forcedRailing_ = false;
  std::optional<std::uint8_t> stuckStatus_;
  bool heartbeatIgnored_ = false;
  std::int64_t lastHeartbeatUs_ = 0;
  std::int64_t lastThermometerPdoUs_ = 0;
  CoilThermometerBridge bridge_;
  std::function<double()> fieldSource_;
  double thermometerReading_ = 0;
  double scaleCache_ = kDefaultSignalScale;
  // Trim and nulling.
  bool trimOn_ = false;
  bool nullingFault_ = false;
  std::optional<std::uint8_t> stuckNullingStatus_;
  std::uint64_t nullingEpoch_ = 0;
  std::int64_t trimChangedUs_ = 0;  // the measuring window restarts after it
  // Capture.
  int waveformPoints_ = kWaveformPoints;
  std::uint64_t captureEpoch_ = 0;
  std::vector<float> signalSamples_;
  std::vector<float> calibrationSamples_;
  std::size_t nextSignal_ = 0;
  std::size_t nextCalibration_ = 0;
};

}  // namespace sorbex::sim::modules
