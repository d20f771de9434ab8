// The DC run's points: one point (wait for a fresh lock-in result, read it with the motion
// results), and the loop that takes the points, computes and writes them.
#include <algorithm>
#include <cmath>

#include "ac/SorbexDictionary.h"
#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "datafile/DatafileRow.h"
#include "dc/DCMoment.h"
#include "dc/RowComments.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "runs/RunMeasure.h"
#include "services/SimulationBits.h"

namespace sorbex::runs {

namespace {

// The motor state a DC point needs through kState; any other state, or a failed read, cancels the
// point.
constexpr int kMotorOscillating = 2;
// Stored in fMotorStatus when the row carries the last good motion results instead of fresh ones.
constexpr int kMotorStatusStale = 1;

// Not-set readings become 0 in the raw record.
double OrZero(double value) { return value == config::NotSetValue ? 0 : value; }

}  // namespace

int TRunMeasure::MeasurePoint(std::stop_token stop) {
  const auto& setup = fMeasure.fMeasureSetup;
  auto& data = fMeasure.fMeasureData;
  // Waits up to 2.1 times the duration plus one second: a 1 s duration allows 3.1 s.
  const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(setup.fDuration * 2100) + 1000;
  // before_ is set to not-set at the start of a run and after each recentring, so the first point
  // of a window reads the platform before waiting.
  if (before_[0] == config::NotSetValue) before_ = ReadPlatformData();

  bool fresh = false;
  for (;;) {
    int n = 0;
    // Only a number above 1 that differs from the last one taken counts as a new result. A failed
    // number read just polls again.
    if (module_->GetResultNumber(n) == 0 && n > 1 && n != lastResultNumber_) {
      lastResultNumber_ = n;
      fresh = true;
      break;
    }
    if (NowMs() >= deadline || StopRequested(stop)) break;
    if (!Wait(kPollMs, stop)) break;
  }
  if (!fresh) {
    // A stop ends the point quietly with no report; otherwise the wait timed out.
    if (StopRequested(stop)) return kPointStopped;
    ReportRun(101, "Timeout on waiting for measure completion, measure cancelled");
    return kPointTimeout;
  }
  data.fTime = env_.clock->Seconds();
  dc::TFields after = ReadPlatformData();
  data.fKelvraFields1 = before_;
  data.fKelvraFields2 = after;
  if (env_.platform != nullptr) {
    data.fKelvraSysPres = env_.platform->ReadPressure();
    double chamber = 0;
    std::int32_t chamberStatus = 0;
    if (env_.platform->ReadPlatformTemperature(chamber, chamberStatus) == 0) data.fChamberTemp = chamber;
  }
  if (env_.maps != nullptr) {
    const bool busSimulated = env_.simulationMask != nullptr && (env_.simulationMask->load() & services::kSimCanLink) != 0;
    env_.maps->ReadMappedData(fMeasure.fInteractive ? 0 : 1, fMeasure.fMappedFields, env_.channelReader, busSimulated);
  }
  // For durations under 0.5 s the platform window starts at the reading taken after the result,
  // not the one from before the wait.
  if (setup.fDuration < 0.5) before_ = after;

  ac::TSorbexDataBlock block;
  ac::TRawMeasureResults raw;
  raw.measureType = ac::kMeasureTypeDc;
  raw.drive = setup.fAmplitude;
  raw.frequency = data.fMotorFrequency;
  motor_->ReadSDO(bus::motor::kActualPosition, raw.actualPosition);
  // The raw record's temperature and field come from the window's first and latest readings.
  raw.temperature = OrZero(config::AverageOfSet(after[2], data.fKelvraFields1[2]));
  raw.field = OrZero(config::AverageOfSet(after[3], data.fKelvraFields1[3]));
  const int read = module_->ReadResults(block, raw);
  // A result may have been published between the number's read and the block's: the block's own
  // number is the one taken, or the next point would read the same result again.
  if (read == 0 && block.resultSequenceNum > 1) lastResultNumber_ = block.resultSequenceNum;
  // A raw row is appended only for a block that was read, numbered by the data files' own raw
  // counter.
  if (read == 0 && env_.datafiles != nullptr) {
    const std::string file = env_.datafiles->CurrentDatafile();
    env_.datafiles->AppendToRawDatafile(
        file, datafile::RawDatafileRow(raw, env_.datafiles->NextRawMeasureNumber(),
                                       env_.datafiles->GetHeaderSettings().layout));
  }
  const int moduleStatus = module_->GetMeasureStatus();
  // A railed signal cancels the point before the motion results or a failed block read are looked
  // at.
  if (moduleStatus == ac::measure::kRailed) {
    ReportRun(101, "Signal railed during measurment, measure cancelled");
    return kPointRailed;
  }

  bus::TMotorResults motion;
  int motionRead = motor_->ReadMotorResults(bus::motor::kResults, motion);
  // One retry of the motion read.
  if (motionRead != 0) motionRead = motor_->ReadMotorResults(bus::motor::kResults, motion);
  int motorStatus = 0;
  if (motionRead == 0) {
    lastGoodMotion_ = motion;
  } else if (lastGoodMotion_) {
    ReportRun(1, "Unable to read motor amplitude and phase");
    motion = *lastGoodMotion_;
    motorStatus = kMotorStatusStale;
  } else {
    // No amplitude was ever read in this run: the moment would rest on a made-up amplitude.
    ReportRun(101, "Unable to read motor amplitude and phase, measure cancelled");
    return kPointNoMotion;
  }

  const bool busSimulated = env_.simulationMask != nullptr && (env_.simulationMask->load() & services::kSimCanLink) != 0;
  // With the CAN link simulated, a failed block read goes on, and the point is filled from the
  // block as it stands.
  if (read != 0 && !busSimulated) {
    ReportRun(101, "Unable to read results from module, measure cancelled");
    return kPointNoResults;
  }
  data.fSorbexStatus = moduleStatus;
  FillPointData(block, motion);
  data.fMotorStatus = motorStatus;
  data.fGain = raw.gain;
  data.fKelvraFields1 = before_;
  // A second reading after the module and motor reads closes the point's platform window.
  after = ReadPlatformData();
  data.fKelvraFields2 = after;

  int state = 0;
  // A failed state read is treated the same as a stopped motor.
  if (motor_->ReadSDO(bus::motor::kState, state) != 0 || state != kMotorOscillating) {
    data.fValid = false;
    ReportRun(101, "Motor stopped while measuring, measure cancelled");
    return kPointMotorStopped;
  }
  // Time, temperature and field come from the window's first and last readings. Setting before_ to
  // the closing reading makes the next point's window start where this one ended.
  data.fTime = config::AverageOfSet(after[0], before_[0]);
  data.fTemperature = config::AverageOfSet(after[2], before_[2]);
  data.fField = config::AverageOfSet(after[3], before_[3]);
  before_ = after;
  return kPointGood;
}

// Marks the point valid. Position and currents are read from the motor at fill time, and the
// return codes of those reads are ignored.
void TRunMeasure::FillPointData(const ac::TSorbexDataBlock& block, const bus::TMotorResults& motion) {
  auto& data = fMeasure.fMeasureData;
  data.fValid = true;
  data.fSignal = {block.InPhaseVoltage, block.QuadVoltage};
  data.resultSequenceNumber = block.resultSequenceNum;
  data.fSignal_ch2 = {block.InPhaseVoltageCh2, block.QuadVoltageCh2};
  data.fSignalStd = {block.InPhaseStdDev, block.QuadStdDev};
  data.fAmplitude = {motion.Ampl_i, motion.Ampl_q};
  data.fAmplitude2 = {motion.Ampl_i2, motion.Ampl_q2};
  data.fReadings = module_->GetMeasureCount();
  motor_->ReadSDO(bus::motor::kActualPosition, data.fPosition);
  motor_->ReadSDO(bus::motor::kCurrent, data.fCurrent);
  motor_->ReadSDO(bus::motor::kCurrentPeakToPeak, data.fCurrentPP);
}

// The pending touchdown is taken once, so it is written into this row's comment only.
void TRunMeasure::WriteRow(bool append) {
  auto& results = fMeasure.fMeasureResults;
  const bool vantor = module_->Environment().vantorMode;
  double touchdown = env_.takePendingTouchdown ? env_.takePendingTouchdown() : config::NotSetValue;
  dc::ApplyRowComments(results.fComment, vantor, module_->Coil().SampleOffset, firstPoint_, touchdown);

  datafile::RowContext context;
  if (env_.datafiles != nullptr) context.layout = env_.datafiles->GetHeaderSettings().layout;
  context.signalScale = module_->SignalScale;
  context.sampleCenter = fMeasure.fCenter;
  context.motorHeatsinkTemp = motor_->Status.MotorHeatsinkTemp.load();
  context.motorBoardTemp = motor_->Status.MotorBoardTemp.load();
  // The row carries the number before the increment. The number still advances when the row is not
  // appended, as happens while sweeping.
  fMeasure.fMeasureData.measurementNumber = fMeasureNumber;
  const std::string row = datafile::DatafileRow(fMeasure, context);
  ++fMeasureNumber;

  std::string status = fMeasure.fMeasureData.fValid ? "Measure completed" : "Measure failed";
  lastRow_ = row;
  if (append) AppendRow(row);
  // The result is moved into the posted task, so the window thread gets its own copy of the
  // measurement, row and status.
  if (env_.dispatcher != nullptr && env_.events.result) {
    RunResult result{RunResult::Kind::Dc, fMeasure, row, status};
    const auto post = env_.events.result;
    env_.dispatcher->PostTask([post, result = std::move(result)] { post(result); });
  }
  // The comment and the system temperature apply to one row only.
  results.fComment.clear();
  results.fSysTemperature = config::NotSetValue;
}

void TRunMeasure::AppendRow(const std::string& row) {
  if (env_.datafiles == nullptr) return;
  std::string message;
  // The first argument is 0 for an interactive measurement and 1 otherwise. A failure is reported
  // twice: once at level 102 with the file, then at level 2 with the error text.
  const int written = env_.datafiles->AppendToDatafile(fMeasure.fInteractive ? 0 : 1, "", row, message);
  if (written != 0) {
    ReportRun(102, "Unable to open datafile (DC): " + env_.datafiles->CurrentDatafile());
    ReportRun(2, "Error " + std::to_string(written) + ", " + message);
  }
}

// Preparation codes above 100 are errors and are reported at their own level, and the run cannot
// go on. A message with a lower code is reported at level 0.
bool TRunMeasure::Reprepare(std::stop_token stop) {
  std::string message;
  const int prepared = PrepareDC(message, stop);
  if (!message.empty()) ReportRun(prepared > 100 ? prepared : 0, message);
  return prepared <= 100;
}

bool TRunMeasure::RunPoints(std::stop_token stop) {
  // Uses the environment's shared tracker when there is one, otherwise this run's own.
  dc::TMinMaxTracker& tracker = env_.tracker != nullptr ? *env_.tracker : ownTracker_;
  const services::ModuleSettings* limits = env_.modules;
  std::int64_t sinkSince = NowMs();
  std::int64_t boardSince = NowMs();
  TraceRun("Starting VsmMeasure - HysteresisState = NONE");
  const bool sweeping = sweep_.Active();
  if (sweeping) TraceSweep();
  // A counted run is a continuous one with a budget.
  const bool unlimited = fContinuous || sweeping;
  // Example: 2.7 repetitions give a budget of 2, and 0 gives 1. An unlimited run never counts its
  // budget down.
  long budget = unlimited ? 0 : std::max(1L, static_cast<long>(std::trunc(fMeasure.fMeasureSetup.fRepetitions)));
  // Set only after the budget has been taken, so this run's count is unaffected.
  fContinuous = true;
  fMeasureNumber = 1;
  before_ = dc::NotSetFields();
  module_->StartMeasureFlags = fMeasure.fMeasureSetup.fDataFlags;
  std::int64_t pointStart = -1;
  bool failed = false;

  for (;;) {
    if (env_.platform != nullptr && env_.platform->ChamberInHiVac()) {
      // Posted: the user-interface thread may be waiting for this thread (deactivation joins it).
      ReportRun(2, "System has entered HiVac, measuring terminated.");
      failed = true;
      break;
    }
    // An offline module ends the run as failed when recovery reports so. Otherwise the module is
    // prepared again before the next point.
    if (offline_) {
      if (RecoverModulesIfNeeded()) {
        failed = true;
        break;
      }
      if (!Reprepare(stop)) {
        failed = true;
        break;
      }
    }
    HonourPause(stop);
    if (StopRequested(stop)) break;
    // Points are paced from the start of the previous one. The first point does not wait.
    if (pointStart >= 0) {
      while (static_cast<double>(NowMs() - pointStart) < fIntervalTime && !StopRequested(stop)) {
        if (!Wait(kPollMs, stop)) break;
      }
    }
    pointStart = NowMs();
    // A pause during the interval wait stops the automatic recentring for this point and triggers
    // the "resumed" report after it.
    const bool paused = HonourPause(stop);
    if (StopRequested(stop)) break;
    int locateMethod = 0;
    if (!paused && RecenterDue()) locateMethod = command_.AutoCenter;
    // The exchange takes a locate request once. A request overrides the automatic method with the
    // requested kind.
    if (requests_.LocateRequest.exchange(false)) locateMethod = requests_.LocateKind.load();
    if (locateMethod != 0 && env_.recenter) {
      Recenter(locateMethod, stop);
      // Recentring breaks the platform window, so the next point starts a fresh one.
      before_ = dc::NotSetFields();
      if (StopRequested(stop)) break;
      if (!Reprepare(stop)) {
        failed = true;
        break;
      }
    }
    const dc::TFields platformNow = ReadPlatformData();
    if (StopRequested(stop)) break;

    // Each point starts clean: nothing of the previous point's outcome may reach this row.
    auto& data = fMeasure.fMeasureData;
    data.fValid = false;
    data.fMotorStatus = 0;
    fMeasure.fMeasureResults.fMeasureStatus = 0;

    // A not-set platform temperature starts the tracker at 0.
    const double platformTemperature = platformNow[2] == config::NotSetValue ? 0 : platformNow[2];
    tracker.StartMinMax(platformTemperature);
    const int result = MeasurePoint(stop);
    double minimum = 0, maximum = 0, mean = 0;
    const bool tracked = tracker.StopMinMax(minimum, maximum, mean) == 0;
    // A stop during the point ends the run without writing its row.
    if (result == kPointStopped) break;
    if (result != kPointGood) {
      data.fValid = false;
      fMeasure.fMeasureResults.fMeasureStatus = std::abs(result);
      // A railed signal stops the lock-in, waits, and restarts it. Other failures check whether
      // the modules went offline, except a timeout while AC is simulated.
      if (result == kPointRailed) {
        module_->StopMeasurement(false);
        Wait(kRailedRestartMs, stop);
        if (StopRequested(stop)) break;
        RestartLockin("run DC railed", stop);
      } else if (result != kPointTimeout || !AcSimulated()) {
        offline_ = runs::ModulesOffline(*motor_, *module_);
      }
    }
    // The moment is computed only for a valid point. Its notes pass through notices_.Fresh before
    // they are reported.
    if (data.fValid) {
      const dc::MomentOutcome outcome = dc::ComputeDCMoment(
          fMeasure, dc::MomentInputs{module_->Coil(), motor_->Calibration, module_->Calibration()});
      for (const std::string& note : notices_.Fresh(outcome.notes)) ReportRun(1, note);
      if (outcome.result == dc::kMomentRefused) ReportRun(1, outcome.reason);
    }
    // The tracked mean replaces the averaged temperature only when tracking worked and the mean is
    // positive.
    if (tracked && mean > 0) {
      data.fTemperature = mean;
      data.fMinTemperature = minimum;
      data.fMaxTemperature = maximum;
    }
    const datafile::PlatformStatuses statuses = datafile::StatusesFromPlatform(data);
    fMeasure.fMeasureResults.fTempStat = statuses.temperature;
    fMeasure.fMeasureResults.fFieldStat = statuses.field;
    fMeasure.fMeasureResults.fChamberStat = statuses.chamber;
    // Sweep rows are not appended here. A false SweepStep ends the run.
    WriteRow(!sweeping);
    if (StopRequested(stop)) break;
    if (sweeping && !SweepStep(stop, failed)) break;

    const std::int64_t now = NowMs();
    if (paused) ReportRun(0, "Measuring resumed");
    if (StopRequested(stop)) break;

    int excess = 0;
    std::string excessText;
    if (limits != nullptr) {
      const double sink = motor_->Status.MotorHeatsinkTemp.load();
      const double board = motor_->Status.MotorBoardTemp.load();
      // Each timer restarts whenever its temperature is within its limit or the limit is 0 or
      // less. Example: with a 5000 ms delay, a heatsink held over the limit for more than 5000 ms
      // stops the run. When both exceed, the board's text is the one reported.
      if (!(limits->maxSinkTemperature > 0 && sink > limits->maxSinkTemperature)) sinkSince = now;
      if (!(limits->maxBoardTemperature > 0 && board > limits->maxBoardTemperature)) boardSince = now;
      if (static_cast<double>(now - sinkSince) > limits->shutdownTemperatureDelayMs) {
        excess += 1;
        excessText = "Motor module heatsink temperature exceeds maximum " +
                     platform::FormatG(limits->maxSinkTemperature) + "\u00B0C, measurement stopped";
      }
      if (static_cast<double>(now - boardSince) > limits->shutdownTemperatureDelayMs) {
        excess += 2;
        excessText = "Motor module board temperature exceeds maximum " +
                     platform::FormatG(limits->maxBoardTemperature) + "\u00B0C, measurement stopped";
      }
    }
    if (excess > 0) {
      // Zeroing the amplitude stops the drive before the run ends as failed.
      motor_->SendSDO(bus::motor::kAmplitude, 0.0);
      motor_->Status.LastAmplitude = 0;
      ReportRun(2, excessText);
      failed = true;
      break;
    }
    // Decremented after each written row: a budget of 1 takes exactly one point.
    if (!unlimited && --budget <= 0) break;
  }
  // Not when the owner is ending the thread (it waits for it; the disconnection stops the module).
  if (!stop.stop_requested() && !platform::Services::Get().activation().Deactivated()) module_->StopMeasurement(false);
  return failed;
}

}  // namespace sorbex::runs
