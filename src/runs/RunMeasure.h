#pragma once
// The measurement thread: DC (vibrating-sample) runs, and the AC runs it is asked for. It idles on
// RunWakeEvent, takes a run when a start request comes, and parks the motor once after a run.
// Every run holds the hardware token for its whole length and ends at a stop request, at the
// thread's stop and at deactivation; every wait is bounded.
//
// Start and Stop from the owner's thread; Stop joins.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "bus/HardwareLock.h"
#include "dc/MinMaxTracker.h"
#include "dc/MomentInputs.h"
#include "dc/VsmMeasurement.h"
#include "runs/AcMeasure.h"
#include "runs/DcFrequencyPlan.h"
#include "runs/PointProcedure.h"
#include "runs/RecentreTest.h"
#include "runs/RunLocateRow.h"
#include "runs/RunEnvironment.h"
#include "runs/RunRequests.h"
#include "runs/ScanFieldCursor.h"
#include "runs/SweepPlan.h"

namespace sorbex::runs {

// Results of one DC point, besides the point procedure's railed (-1) and stopped (4).
inline constexpr int kPointGood = 0;
inline constexpr int kPointNoResults = -2;
inline constexpr int kPointTimeout = -3;
inline constexpr int kPointMotorStopped = -5;
inline constexpr int kPointNoMotion = -6;  // no motion amplitude was ever read in this run

// PrepareDC's failure result.
inline constexpr int kPrepareFailed = 101;

// The AC run the thread starts on ACStartRequest: the command's copy, the count, the token the
// thread holds for it, and the thread's stop. Left empty, the thread runs its own TACMeasure.
using AcRunStarter =
    std::function<void(const AcMeasureCommand& command, int count, const bus::HardwareToken& token, std::stop_token stop)>;


class TRunMeasure {
 public:
  static constexpr std::int64_t kIdleWaitMs = 25;
  static constexpr std::int64_t kPollMs = 25;
  static constexpr std::int64_t kRailedRestartMs = 1000;
  static constexpr std::int64_t kDoneWaitMs = 1000;
  static constexpr std::int64_t kParkExtraMs = 5000;
  static constexpr std::int64_t kMoveSettleMs = 1000;
  static constexpr std::int64_t kDisplayIntervalMs = 500;
  static constexpr int kLockinVsmSwitch = 51;  // the AC module's DC detection switch
  // Tags of the sequence hold's release, for the trace.
  static constexpr double kRunEndHoldTag = 4.4;
  static constexpr double kRefusedHoldTag = 4.5;

  TRunMeasure(RunEnvironment env, RunRequests& requests, AcRunStarter acRun = {});
  ~TRunMeasure();
  TRunMeasure(const TRunMeasure&) = delete;
  TRunMeasure& operator=(const TRunMeasure&) = delete;

  void Start();
  // Sets both stop requests, ends the thread and joins it.
  void Stop();
  bool Started() const { return thread_.joinable(); }
  // A run has ended and its motor is not parked yet.
  bool ParkPending() const { return measureFinished_.load() != 0; }
  // Runs taken since Start (AC and DC), for the owner's checks.
  int RunsTaken() const { return runsTaken_.load(); }
  // Serving a request (from taking it to the end of its wind-down).
  bool Busy() const { return busy_.load(); }

 private:
  void Loop(std::stop_token stop);
  void ServeAc(std::stop_token stop);
  void ServeDc(std::stop_token stop);
  // One DC run; false when it failed.
  bool RunDc(std::stop_token stop);
  void EndRun(bool failed, std::stop_token stop);
  void ParkMotor(std::stop_token stop);

  int LoadSetup(const DcMeasureCommand& command);
  int PrepareDC(std::string& message, std::stop_token stop);
  void RestartLockin(const std::string& label, std::stop_token stop);
  // PrepareDC again within a run (after a recovery or a re-centring), its message reported; false
  // when it failed.
  bool Reprepare(std::stop_token stop);
  // True when the run ended with an error.
  bool RunPoints(std::stop_token stop);
  int MeasurePoint(std::stop_token stop);
  void FillPointData(const ac::TSorbexDataBlock& block, const bus::TMotorResults& motion);
  // Renders the point's row and hands it to the windows; appends it to the data file when append.
  void WriteRow(bool append);
  void AppendRow(const std::string& row);

  // Sweeps (DcSweep.cpp).
  enum class SweepState { Homing, Waiting, Measure, NewTarget, Final, Error, Done };
  // The target list and the first target; false when the platform refused it.
  bool StartSweep(std::stop_token stop);
  int SetSweepField(int mode, double rate, double target, std::stop_token stop);
  int SetSweepTemperature(double rate, double target, std::stop_token stop);
  // Sends a platform command, once more after a second on failure; true when it went through.
  bool SendWithResend(const std::string& command, const std::string& traceText, const std::string& retraceText,
                      std::stop_token stop);
  // The state machine for the point just taken; false when the run ends (failed says how).
  bool SweepStep(std::stop_token stop, bool& failed);
  bool Settled(int temperatureStatus, int fieldStatus);
  // Notes the lock-in's result in progress as the sweep settles at a set point.
  void NoteSettledResult();
  // True when the point just taken comes from a lock-in window that began after the settling.
  bool MeasuredSinceSettled() const;
  int Classify(int temperatureStatus, int fieldStatus);
  void RecordSweepPoint(std::stop_token stop);
  void ScanFieldRecording(std::stop_token stop);
  void RunAcInSweep(int count, std::stop_token stop);
  void TraceSweep();
  // True when the run must end: a module went off the bus and was not recovered.
  bool RecoverModulesIfNeeded();
  // Re-centring within a run: due by time, temperature or field since the last one.
  bool RecenterDue();
  // Runs the centring with method under the run's token; on success the run's centre follows and
  // a locate row is written. The centring's status.
  int Recenter(int method, std::stop_token stop);

  bool StopRequested(std::stop_token stop);
  // Waits while paused; true when a pause was honoured.
  bool HonourPause(std::stop_token stop);
  // false when the wait was cut short (stop or deactivation).
  bool Wait(std::int64_t ms, std::stop_token stop);
  dc::TFields ReadPlatformData();
  void ReportRun(int level, const std::string& text);
  void ReleaseHold(double tag);
  void TraceRun(const std::string& text);
  std::int64_t NowMs() const;
  bool AcSimulated() const;

  RunEnvironment env_;
  RunRequests& requests_;
  std::unique_ptr<TACMeasure> acMeasure_;
  AcRunStarter acRun_;
  std::jthread thread_;
  std::atomic<int> runsTaken_{0};
  std::atomic<bool> busy_{false};

  // The run's own, touched only by the thread.
  std::shared_ptr<ac::TSorbexModule> module_;
  std::shared_ptr<bus::TMotor> motor_;
  dc::TMinMaxTracker ownTracker_;
  dc::TVsmMeasurement fMeasure;
  DcFrequencyPlan plan_;
  bool fContinuous = false;
  double fIntervalTime = 1000;
  double fUpdateTimer = 0;
  int fMeasureNumber = 0;
  std::atomic<std::int64_t> measureFinished_{0};  // fMeasureFinished; 0 while no park is pending
  dc::TFields before_ = dc::NotSetFields();
  std::optional<bus::TMotorResults> lastGoodMotion_;
  int lastResultNumber_ = 0;
  bool firstPoint_ = true;
  dc::MomentNotices notices_;
  std::string lastReport_;
  std::int64_t lastReportMs_ = -1000000;
  bool offline_ = false;  // a failed point found a module off the bus
  std::optional<bus::HardwareToken> token_;
  DcMeasureCommand command_;
  std::string lastRow_;
  // The sweep of the run (inactive for a plain run) and its state.
  SweepPlan sweep_;
  SweepState sweepState_ = SweepState::Done;
  std::vector<double> targets_;
  ScanFieldCursor scanFields_;
  int fActiveFieldN = 1;
  int fHysteresisRepsCount = 0;
  int fDCCount = 1;
  int fHysteresisRepsMax = 1;
  double fHysteresisKeepRatio = 100;
  double fKeepCount = 100;
  double fWaitForTime = 0;
  std::int64_t fStartWaiting = 0;
  int settledResultNumber_ = -1;  // the lock-in's last result when the sweep settled; -1 none
  double sweepTarget_ = 0;
  double scanDistance_ = 0;
  std::int64_t targetSetMs_ = 0;
  int lastFieldMode_ = -1;
  std::optional<bool> persistentSwitch_;
  RecentreTest recentre_{env_.locate};
};

}  // namespace sorbex::runs
