#pragma once
// TACMeasure: the AC susceptibility run over the command's amplitude and frequency lists. Each
// result is a sequence of points (nulling, centre, bottom, top, reversed calibration) read through
// the point procedure, combined, computed, written to the data file as a row and posted to the
// windows as a copy. Runs on the caller's thread (the measurement thread) while ACStartRequest is
// set, holding the hardware token, until a stop request, the stop token or deactivation.
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "dc/MomentInputs.h"
#include "dc/VsmMeasurement.h"
#include "runs/AcPointMath.h"
#include "runs/AcPointSequence.h"
#include "runs/MeasureCommands.h"
#include "runs/PointProcedure.h"
#include "runs/RecentreTest.h"
#include "runs/RunLocateRow.h"
#include "runs/RunEnvironment.h"
#include "runs/RunRequests.h"
#include "runs/WaveformCapture.h"

namespace sorbex::runs {

// The result status texts of the AC run, by status 0 to 6.
const char* AcStatusText(std::int32_t status);

class TACMeasure {
 public:
  TACMeasure(RunEnvironment& env, RunRequests& requests);
  ~TACMeasure();
  TACMeasure(const TACMeasure&) = delete;
  TACMeasure& operator=(const TACMeasure&) = delete;

  // Runs while ACStartRequest is set; each run works on its own copy of the command.
  void StartMeasure(const bus::HardwareToken& token, std::stop_token stop);

  // The remembered calibration belongs to one drive, frequency, nulling and mode; anyone changing
  // those (the nulling procedures, a mode change from a window) clears it.
  void InvalidateCalibration() { calibrationValid_.store(false, std::memory_order_release); }
  bool CalibrationValid() const { return calibrationValid_.load(std::memory_order_acquire); }
  double LastAutorangeGain() const { return lastAutorangeGain_.load(); }
  void SetLastAutorangeGain(double gain) { lastAutorangeGain_.store(gain); }

  // The waveform capture: shut down (joined) with the run's owner.
  WaveformCapture& Waveforms() { return waveforms_; }

 private:
  struct Run;

  int RunOnce(Run& run);
  int SetupMeasurement(Run& run);
  // False when the run must end on an error (reported).
  bool SetUp(Run& run);
  bool PerformMultiMeasure(Run& run);
  // After a failed result: true when the modules answer, or came back and were set up again.
  bool ModulesBackAfterFailure(Run& run, int code);
  // The reversed-calibration point, the module back in its normal mode afterwards.
  int AcquireReversed(Run& run, dc::TVsmMeasurement& m, std::int64_t settleMs);
  dc::TVsmMeasurement FreshResult(const Run& run) const;
  int AcquireWithAutorange(Run& run, const std::string& sequence, dc::TVsmMeasurement& m);
  int MultiAcquire(Run& run, const std::string& sequence, dc::TVsmMeasurement& m);
  int AcquireData(Run& run, char letter, AcPoint& point, dc::TVsmMeasurement& m);
  int MoveToPoint(Run& run, PointMove move);
  bool RecenterDue(Run& run);
  // The automatic re-centring between points; the centring's status.
  int Recenter(Run& run);
  void WriteResult(Run& run, dc::TVsmMeasurement& m, int code);
  void Autorange(Run& run, const dc::TVsmMeasurement& m);
  void ResetModuleAfterFailure(Run& run);
  int StartModule(Run& run);
  int ProcessWaveform(Run& run, int code);
  bool StopRequested(const Run& run) const;
  void WaitWhilePaused(const Run& run);
  void Pass(const Run& run, std::int64_t ms);
  void Status(int level, const std::string& text);
  void Trace(const std::string& text);
  void ReleaseHold(double tag);
  bool DcRunActive() const;
  // True when the platform's readings came.
  bool ReadPlatform(services::PlatformSnapshot& snapshot);

  RunEnvironment& env_;
  RunRequests& requests_;
  WaveformCapture waveforms_;
  AcCalibrationMemory memory_;
  std::atomic<bool> calibrationValid_{false};
  std::atomic<double> lastAutorangeGain_{1};
  RecentreTest recentre_{env_.locate};
  dc::TMinMaxTracker ownTracker_;
  dc::MomentNotices notices_;
  std::int32_t measureNumber_ = 1;
  bool firstRow_ = true;
  double pendingTouchdown_ = dc::NotSetValue;
  // The coil file's "BOGUS" temperature, written in place of the platform's; -1 until first used.
  double simulatedTemperature_ = -1;
};

}  // namespace sorbex::runs
