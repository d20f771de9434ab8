/*
 * Runs AC measurements on the lock-in module with the sample motor, one run per start request, and
 * writes each result as a datafile row. StartMeasure builds a Run from the current command and
 * hands it down by reference. RunOnce checks and configures the module, and PerformMultiMeasure
 * steps through the drive and frequency scan. AcquireWithAutorange and MultiAcquire walk the point
 * letters of a sequence, AcquireData reads each point, and WriteResult computes the moment and
 * records it. The autorange gain, remembered calibration, row numbering and simulated temperature
 * live in the object and outlast a single Run; results and run ends reach listeners only as tasks
 * posted to the dispatcher.
 */
#include "runs/AcMeasure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "ac/AcMoment.h"
#include "ac/SorbexDictionary.h"
#include "bus/MotorDictionary.h"
#include "cancomm/ZvApi.h"
#include "datafile/DatafileRow.h"
#include "dc/PlatformFields.h"
#include "dc/RowComments.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "services/SimulationBits.h"

namespace sorbex::runs {

namespace {

// Indexed by the run status; the last entry also serves any status outside the table.
constexpr std::array<const char*, 7> kStatusTexts{
    "Measure completed",
    "Measure failed, signal exceeded maximum voltage",
    "Measure failed, communications error with the CAN module",
    "Measure failed, lock-in error on module",
    "Measure cancelled",
    "Measure failed, motor fault detected",
    "Measure failed, system internal error",
};

// Measure modes given to SetMeasureMode; the reversed mode is used only while AcquireReversed
// takes its calibration-reversed point.
constexpr int kModeNormal = 0;
constexpr int kModeReversed = 1;
// A paused run re-checks pause and stop at this interval.
constexpr std::int64_t kPausePollMs = 100;
// Settling time after the module is given a new drive or frequency, before the next result is
// taken.
constexpr std::int64_t kIndexChangeWaitMs = 250;
// The module settles after the calibration coil is reversed and back, for a two-point result.
constexpr std::int64_t kTwoPointSettleMs = 1000;

// The point type written into the raw row for a sequence letter; letters with no point of their
// own (N, W, d) and unknown ones give 0.
int PointTypeOf(char letter) {
  switch (letter) {
    case 'B': return 1;
    case 'T': return 2;
    case 'b': return 3;
    case 'C': return 4;
    case 'c': return 5;
    case 'r': return 6;
    default: return 0;
  }
}

// Comma-joined values in FormatG form, with no trailing separator; for example {10, 0.5} gives
// "10,0.5" and an empty list gives "".
std::string ListText(const std::vector<double>& values) {
  std::string text;
  for (const double v : values) {
    if (!text.empty()) text += ",";
    text += platform::FormatG(v);
  }
  return text;
}

}  // namespace

// A negative or too-large status falls back to the internal-error text; for example status 9 reads
// "Measure failed, system internal error".
const char* AcStatusText(std::int32_t status) {
  if (status < 0 || status >= static_cast<std::int32_t>(kStatusTexts.size())) return kStatusTexts[6];
  return kStatusTexts[static_cast<std::size_t>(status)];
}

// State of one run, built afresh by StartMeasure for each start request and passed by reference
// down the whole call chain; the shared pointers keep the module and motor alive until the run
// ends.
struct TACMeasure::Run {
  AcMeasureCommand cmd;
  std::shared_ptr<ac::TSorbexModule> module;
  std::shared_ptr<bus::TMotor> motor;
  std::stop_token stop;
  // Points at the caller's token, so it is valid only while StartMeasure is running.
  const bus::HardwareToken* token = nullptr;
  dc::TMeasurementSetup setup;
  // Where the sample is moved from for each point; it starts from the environment's sample centre,
  // and only a successful Recenter changes it.
  double centre = dc::NotSetValue;
  // The gain now written to the lock-in; -1 or -2 leave the choice to the module until a bottom
  // point reads back and freezes what it chose.
  double gain = 1;
  bool nulling = false;
  bool vantor = false;
  bool simulatedModule = false;
  bool simulatedMotor = false;
  bool twoPoint = false;  // a reversed-calibration point follows each bottom point
  // Waveform recording mode from the environment; 0 turns ProcessWaveform into a no-op.
  int recording = 0;
  ScanIndices indices{1, 1, true};
  // The calibration-reversed point of the present result.
  AcPoint reverse;
  // Cleared at the start of each MultiAcquire, so a reversed point never carries over into another
  // result.
  bool haveReverse = false;
  services::PlatformSnapshot snapshot;
  // Set by the first AcquireData; from then on each point starts from the snapshot the previous
  // point ended with, which saves one platform read per point.
  bool haveSnapshot = false;
  // Largest pickup and calibration signals over one sequence; reset per MultiAcquire and copied
  // into the result for Autorange.
  double maxSignal = 0;
  double maxCal = 0;
  std::string firstError;  // the text of the status posted for the run's first failed setup
};

// Waveform capture runs on the environment's clock when one is given, otherwise on the process
// clock.
TACMeasure::TACMeasure(RunEnvironment& env, RunRequests& requests) : env_(env), requests_(requests),
    waveforms_(env.clock != nullptr ? *env.clock : platform::ProcessClock()) {}

TACMeasure::~TACMeasure() { waveforms_.Shutdown(); }

// Without logs, status lines are dropped.
void TACMeasure::Status(int level, const std::string& text) {
  if (env_.logs != nullptr) env_.logs->statusLine.Report(level, text);
}

void TACMeasure::Trace(const std::string& text) {
  if (env_.logs != nullptr) env_.logs->trace.Add(text, false);
}

// An environment override takes precedence over the platform; with neither present, nothing is
// released.
void TACMeasure::ReleaseHold(double tag) {
  if (env_.releaseHoldoff) {
    env_.releaseHoldoff(tag);
  } else if (env_.platform != nullptr) {
    env_.platform->ReleaseHoldoff(tag);
  }
}

// True only when the source returns 0; with no source at all it is false, and callers then use
// NotSetValue or fallbacks.
bool TACMeasure::ReadPlatform(services::PlatformSnapshot& snapshot) {
  if (env_.readPlatform) return env_.readPlatform(snapshot) == 0;
  if (env_.platform != nullptr) return env_.platform->GetSystemData(snapshot) == 0;
  return false;
}

bool TACMeasure::DcRunActive() const { return env_.dcRunActive && env_.dcRunActive(); }

// Besides explicit requests, the run stops when the option is deactivated, and a non-interactive
// run also stops when the platform's sequence status reads 0.
bool TACMeasure::StopRequested(const Run& run) const {
  if (requests_.ACStopRequest.load() || run.stop.stop_requested()) return true;
  if (platform::Services::Get().activation().Deactivated()) return true;
  if (run.cmd.interactive == 0 && env_.platform != nullptr && env_.platform->SequenceStatus() == 0) return true;
  return false;
}

// The sleep ends early only on the run's stop token; an ACStopRequest is noticed by the next
// StopRequested check after the sleep.
void TACMeasure::Pass(const Run& run, std::int64_t ms) {
  platform::Clock& clock = env_.clock != nullptr ? *env_.clock : platform::ProcessClock();
  clock.SleepFor(ms, run.stop);
}

// Polls every kPausePollMs; a stop request ends the pause as well.
void TACMeasure::WaitWhilePaused(const Run& run) {
  while (requests_.ACPauseRequest.load() && !StopRequested(run)) Pass(run, kPausePollMs);
}

// Each start request seen when a run ends begins another Run with the command current at that
// moment; the loop ends at the first failed run or stop.
void TACMeasure::StartMeasure(const bus::HardwareToken& token, std::stop_token stop) {
  // The caller holds the token for the whole run: the motor and the lock-in are ours.
  bool ran = false;
  bool stopped = false;
  bool failed = false;
  bool scan = false;
  while (requests_.ACStartRequest.load() && !stopped) {
    Run run;
    run.stop = stop;
    run.token = &token;
    run.cmd = requests_.AcCommand();
    run.module = env_.acModule ? env_.acModule() : nullptr;
    run.motor = env_.motor ? env_.motor() : nullptr;
    // The start and stop flags are cleared before the run, so a start request made while it runs
    // keeps the loop going afterwards.
    requests_.AcMeasuring.store(1);
    requests_.ACStartRequest.store(false);
    requests_.ACStopRequest.store(false);
    ran = true;
    // Only the last run's shape decides which hold tag is released below.
    scan = run.cmd.ScanAmplitudes.size() > 1 || run.cmd.ScanFrequencies.size() > 1;
    const int result = RunOnce(run);
    failed = result != 0;
    // A failed run ends the loop, even if another start request is waiting.
    if (failed || StopRequested(run)) stopped = true;
  }
  // The wrap-up happens only when at least one run was made.
  if (ran) {
    waveforms_.Shutdown();
    // However the run ended, the drive is left off.
    if (auto module = env_.acModule ? env_.acModule() : nullptr) module->StopMeasurement(true);
    // A run that ended on an error has said so; "completed" would read as success.
    if (!DcRunActive() && !failed) Status(0, "Measuring completed");
    // Only a sequence that waits for this run holds, and it is released once. A release with no
    // waiting sequence would let a later line's hold go before its own run has ended.
    if (!requests_.ACStartRequest.load() && requests_.SequenceWaiting.exchange(false)) {
      // A scan (more than one drive or frequency) releases a different tag from a single point,
      // unless a DC run is active.
      ReleaseHold(scan && !DcRunActive() ? 4.3 : 4.1);
    }
    if (!DcRunActive() && env_.events.finished && env_.dispatcher != nullptr) {
      // The finished handler runs through the dispatcher rather than inline on the measuring
      // thread.
      env_.dispatcher->PostTask([finished = env_.events.finished] { finished(RunResult::Kind::Ac); });
    }
  }
  // Every request flag is cleared at exit, including pause, so a pause left set cannot stall the
  // next run.
  requests_.AcMeasuring.store(0);
  requests_.ACStartRequest.store(false);
  requests_.ACPauseRequest.store(false);
  requests_.ACStopRequest.store(false);
}

// Returns 0 when the measurement ran to its end or stopped, and -1 when a check, the setup or the
// measurement failed; the checks come before anything is sent to the module.
int TACMeasure::RunOnce(Run& run) {
  // A calibration remembered from an earlier run belongs to conditions that may no longer hold.
  InvalidateCalibration();
  // Per-run resets: notices start empty, the first row gets its first-row comments, and row
  // numbering restarts at 1.
  notices_.Reset();
  firstRow_ = true;
  measureNumber_ = 1;
  if (!run.module || !run.motor) {
    Status(2, "The AC module and the sample motor must be connected to measure");
    return -1;
  }
  run.module->Trace1(10);
  const auto& cmd = run.cmd;
  // Both lists must have entries: their first values seed the setup below.
  if (cmd.ScanAmplitudes.empty() || cmd.ScanFrequencies.empty()) {
    Status(2, "The AC measurement needs at least one drive amplitude and one frequency");
    return -1;
  }
  // A command that asks for re-centring needs the recenter service; it is refused rather than run
  // without centring.
  if (RecentreLimitsOf(cmd).Asks() && !env_.recenter) {
    Status(2, "Automatic centring is not available: the AC measurement with re-centring was not started");
    return -1;
  }
  run.vantor = run.module->Environment().vantorMode;
  const std::int32_t mask = env_.simulationMask != nullptr ? env_.simulationMask->load() : 0;
  run.simulatedModule = (mask & services::kSimAcModule) != 0;
  run.simulatedMotor = (mask & services::kSimMotor) != 0;
  // Two-point results exist only in Vantor mode with a coil whose TwoPointAC is at least 1.
  run.twoPoint = run.vantor && run.module->Coil().TwoPointAC >= 1;
  // A negative value means unseeded; once seeded from the coil, the simulated temperature keeps
  // climbing across runs.
  if (simulatedTemperature_ < 0) simulatedTemperature_ = run.module->Coil().SimulatedStartTemperature;
  run.recording = env_.waveformRecording ? env_.waveformRecording() : 0;

  // The run's setup, from its own copy of the command.
  auto& s = run.setup;
  s.fMeasureType = 1;
  s.fDataFlags = cmd.DataFlags;
  s.fQmapFlags = cmd.QmapFlags;
  s.fACDurationMode = cmd.ac_durationMode;
  s.fACDuration = cmd.ac_duration;
  s.fCycles = cmd.ac_cycles;
  s.fRepetitions = cmd.Repetitions;
  s.fACFrequency = cmd.ScanFrequencies.front();
  s.fACDriveAmplitude = cmd.ScanAmplitudes.front();
  s.fAutorangeMode = cmd.ac_autorangeMode;
  s.fFixedGain = cmd.ac_fixedGain;
  s.fACMeasureMethod = cmd.ac_measureMethod;
  s.fACharmonics = cmd.ac_harmonics;
  s.nAutoNulling = cmd.ac_Nulling;
  s.fTargetPhase = cmd.ac_DrTargetPhase;
  run.centre = env_.sampleCenter ? env_.sampleCenter() : dc::NotSetValue;
  if (env_.datafiles != nullptr && env_.datafiles->CurrentDatafile().empty()) {
    Status(1, "No datafile specified, appending to Default.");
  }
  if (run.module->Coil().bogusT == 1) {
    Status(1, "The coil file sets BOGUS=1: simulated temperatures are written into the data file");
  }

  // Nothing can be measured at a drive the module refused: the run ends here.
  if (!SetUp(run)) return -1;
  Status(0, "Measuring AC Magnetization, Drives=" + ListText(cmd.ScanAmplitudes) +
                ", Frequencies=" + ListText(cmd.ScanFrequencies));
  return PerformMultiMeasure(run) ? 0 : -1;
}

int TACMeasure::StartModule(Run& run) { return run.module->StartMeasurement(); }

// A setup failure with code k is shown as "code 4.k"; for example k = 3 reads "code 4.3". The
// module is stopped before returning false.
bool TACMeasure::SetUp(Run& run) {
  const int k = SetupMeasurement(run);
  if (k == 0) return true;
  Status(2, "SORBEX Module error, unable to start measurement code 4." + std::to_string(k) +
                ". Try to deactivate and reactivate the Option It may be necessary to power cycle the SORBEX module");
  run.module->StopMeasurement(true);
  return false;
}

// True lets the run continue: good codes, a railed input, a stop, or modules still online all
// count as recoverable. Only offline modules try recovery, after which they are configured again
// from scratch.
bool TACMeasure::ModulesBackAfterFailure(Run& run, int code) {
  // A railed input is the sample's, not a module gone.
  if (code >= 0 || code == kPointRailed || StopRequested(run)) return true;
  if (!ModulesOffline(*run.motor, *run.module)) return true;
  // The main window resets the modules when "AUTORESET" allows it; they come back unset.
  if (!env_.recoverModules || !env_.recoverModules()) {
    Status(2, "Modules Unable to Communicate, measuring terminated.");
    return false;
  }
  InvalidateCalibration();
  return SetUp(run);
}

// Returns the first nonzero module code in the order current limit, gain, averaging, drive,
// frequency, mode and start; in autorange mode the gain starts from the last autorange gain, which
// outlasts runs.
int TACMeasure::SetupMeasurement(Run& run) {
  auto& m = *run.module;
  const auto& cmd = run.cmd;
  // A simulated motor is sent no current limit.
  if (!run.simulatedMotor) {
    run.motor->SendSDO(bus::motor::kCurrentLimit, run.motor->Calibration.MeasureCurrentLimit);
  }
  run.gain = cmd.ac_autorangeMode != 0 ? lastAutorangeGain_.load() : cmd.ac_fixedGain;
  if (int k = m.WriteGain(run.gain); k != 0) return k;
  // Rebuilt on every SetUp, including the one after a module recovery.
  run.indices = ScanIndices(cmd.ScanAmplitudes.size(), cmd.ScanFrequencies.size(), cmd.ac_sequencing == 1);
  const auto& s = run.setup;
  if (int k = m.SetAveragingTime(s.fACDurationMode, s.fACDuration, s.fCycles, s.fACFrequency); k != 0) return k;
  if (int k = m.SetDriveField(s.fACDriveAmplitude); k != 0) return k;
  if (int k = m.SetDriveFrequency(s.fACFrequency); k != 0) return k;
  if (int k = m.SetMeasureMode(kModeNormal, s.fACharmonics); k != 0) return k;
  // An input that overloads at once is the sample's, not a module that cannot start: the first
  // point meets the overload, and the autorange takes a lower gain.
  const int started = StartModule(run);
  return ac::measure::Railed(started) ? 0 : started;
}

// Returns false only when the run must end in failure (HiVac, lost modules). In single mode each
// drive and frequency gets Repetitions results, truncated and at least one: 2.7 gives 2, and 0
// gives 1. In continuous mode one result per step is taken until a stop.
bool TACMeasure::PerformMultiMeasure(Run& run) {
  auto& module = *run.module;
  const auto& cmd = run.cmd;
  module.Trace1(11);
  const bool continuous = cmd.MeasureType != 1;
  const int results = continuous ? 1 : std::max(1, static_cast<int>(std::trunc(cmd.Repetitions)));
  int nullingCount = cmd.ac_Nulling;
  // Vantor mode always nulls at least once.
  if (run.vantor && nullingCount == 0) nullingCount = 1;
  run.nulling = nullingCount > 0;
  run.setup.nAutoNulling = nullingCount;
  // The nulling step opens the sequence at each new drive and frequency.
  std::string prefix = run.nulling ? "N" : "";
  // Without nulling, the coil trim is switched off.
  if (!run.nulling) module.NullCoil(0);

  for (;;) {
    if (RecenterDue(run)) {
      Recenter(run);
      if (StopRequested(run)) return true;
    }
    Trace(platform::Format("AC measuring started drive=%g Oe freq=%g Hz", run.setup.fACDriveAmplitude,
                           run.setup.fACFrequency));
    // HiVac ends the run as a failure, not as a stop.
    if (env_.platform != nullptr && env_.platform->ChamberInHiVac()) {
      Status(2, "System has entered HiVac, measuring terminated.");
      return false;
    }
    WaitWhilePaused(run);
    if (StopRequested(run)) return true;
    // Rebuilt on each pass, so it follows run.nulling after a module reset.
    std::string sequence = prefix + MethodLetters(cmd.ac_measureMethod, run.nulling);
    if (env_.events.acPointStarted && env_.dispatcher != nullptr) {
      env_.dispatcher->PostTask([started = env_.events.acPointStarted, d = run.setup.fACDriveAmplitude,
                                 f = run.setup.fACFrequency] { started(d, f); });
    }
    for (int r = 0; r < results; ++r) {
      dc::TVsmMeasurement m = FreshResult(run);
      const int code = AcquireWithAutorange(run, sequence, m);
      module.Trace1(12);
      if (code >= 0) {
        // The calibration is measured once per drive and frequency.
        if (!sequence.empty() && sequence.front() == 'N') sequence.erase(0, 1);
        if (sequence == "CB") sequence = "B";
        // Simulated temperatures climb by 1 below 10 and by 2 from 10 on; from 8 the rows read 8,
        // 9, 10, 12, 14.
        if (run.module->Coil().bogusT == 1) {
          m.fMeasureData.fTemperature = simulatedTemperature_;
          simulatedTemperature_ += simulatedTemperature_ >= 10 ? 2 : 1;
        }
      }
      // Every result is written, failed ones included, before it is decided whether the run goes
      // on.
      WriteResult(run, m, code);
      if (!ModulesBackAfterFailure(run, code)) return false;
      if (StopRequested(run)) return true;
      // Only autorange mode 1 steps the gain between results, and only after a good result.
      if (cmd.ac_autorangeMode == 1 && code >= 0) Autorange(run, m);
      if (StopRequested(run)) return true;
    }
    module.Trace1(13);
    // In continuous mode the loop goes on even when Advance reports no more steps, ending only at
    // a stop or a failure.
    const bool more = run.indices.Advance();
    const double drive = cmd.ScanAmplitudes[run.indices.Amplitude()];
    const double frequency = cmd.ScanFrequencies[run.indices.Frequency()];
    // The module is reconfigured only when the drive or frequency really changes; the remembered
    // calibration is dropped, and nulling is requested again for the new conditions.
    if (drive != run.setup.fACDriveAmplitude || frequency != run.setup.fACFrequency) {
      run.setup.fACDriveAmplitude = drive;
      run.setup.fACFrequency = frequency;
      InvalidateCalibration();
      const auto& s = run.setup;
      module.SetAveragingTime(s.fACDurationMode, s.fACDuration, s.fCycles, s.fACFrequency);
      module.SetDriveField(drive);
      module.SetDriveFrequency(frequency);
      prefix = run.nulling ? "N" : "";
      module.SetMeasureMode(kModeNormal, 0);
      StartModule(run);
      Pass(run, kIndexChangeWaitMs);
    }
    if (!more && !continuous) break;
  }
  module.Trace1(14);
  return true;
}

// A fresh record per result: nothing of an earlier result (status, validity, signals) stays.
dc::TVsmMeasurement TACMeasure::FreshResult(const Run& run) const {
  dc::TVsmMeasurement m;
  m.fMeasureSetup = run.setup;
  m.fCenter = run.centre;
  m.fInteractive = run.cmd.interactive != 0;
  return m;
}

// With autorange mode 0 the fixed gain is restored before each result; any other mode starts from
// the last autorange gain and steps down on a railed input.
int TACMeasure::AcquireWithAutorange(Run& run, const std::string& sequence, dc::TVsmMeasurement& m) {
  auto& module = *run.module;
  const auto& cmd = run.cmd;
  if (cmd.ac_autorangeMode == 0) {
    // A gain the module chose for an earlier sequence is frozen only for that sequence: at another
    // drive or frequency it would rail, so the module ranges afresh for each one.
    if (run.gain != cmd.ac_fixedGain) {
      run.gain = cmd.ac_fixedGain;
      module.WriteGain(run.gain);
      StartModule(run);
    }
    const int code = MultiAcquire(run, sequence, m);
    Trace(platform::Format("PerformMultiMeasureFR gain= %g err = %d", run.gain, code));
    return code;
  }
  // The shared gain may have moved since this run last wrote one: a frozen automatic gain or an
  // Autorange step changes it.
  if (run.gain != lastAutorangeGain_.load()) {
    run.gain = lastAutorangeGain_.load();
    module.WriteGain(run.gain);
    StartModule(run);
    Trace("PerformMultiMeasure Switch AR to last = " + platform::FormatG(run.gain));
  }
  int code = MultiAcquire(run, sequence, m);
  Trace(platform::Format("PerformMultiMeasureAR err = %d", code));
  // A railed input is retried at up to two lower gains.
  for (int retry = 0; retry < 2 && code == kPointRailed && run.gain > 1 && !StopRequested(run); ++retry) {
    // One decade per retry: a railed input at gain 100 is tried again at 10 and then at 1. The
    // stored gain makes later results start from the lower value.
    run.gain /= 10;
    lastAutorangeGain_.store(run.gain);
    module.WriteGain(run.gain);
    StartModule(run);
    Trace("PerformMultiMeasure Switch AR to fixed = " + platform::FormatG(run.gain));
    // A fresh record, so nothing of the railed attempt stays in the result.
    m = FreshResult(run);
    code = MultiAcquire(run, sequence, m);
    Trace(platform::Format("PerformMultiMeasureARFR gain= %g err = %d", run.gain, code));
  }
  return code;
}

// Never due in Vantor mode or without a recenter service; time is given in minutes, and unread
// platform values are passed as NotSetValue.
bool TACMeasure::RecenterDue(Run& run) {
  if (!env_.recenter || run.vantor) return false;
  services::PlatformSnapshot now;
  const bool read = ReadPlatform(now);
  const platform::Clock& clock = env_.clock != nullptr ? *env_.clock : platform::ProcessClock();
  return recentre_.Due(RecentreLimitsOf(run.cmd), clock.Seconds() / 60, read ? now.temperature : dc::NotSetValue,
                       read ? now.field : dc::NotSetValue);
}

// The attempt is noted before centring, so a failed centring is not retried at once. The DC run
// state is held at 3 during centring and restored afterwards whatever the outcome, and the module
// is restarted either way.
int TACMeasure::Recenter(Run& run) {
  services::PlatformSnapshot now;
  const bool read = ReadPlatform(now);
  const platform::Clock& clock = env_.clock != nullptr ? *env_.clock : platform::ProcessClock();
  recentre_.Note(clock.Seconds() / 60, read ? now.temperature : dc::NotSetValue, read ? now.field : dc::NotSetValue);
  run.module->StopMeasurement(false);
  const int state = requests_.DCRunState.exchange(3);
  const int status = env_.recenter(run.cmd.AutoCenter, *run.token, run.stop);
  requests_.DCRunState.store(state);
  // Only a centring that succeeded moves the run's centre and is recorded.
  if (status == 0) {
    run.centre = env_.sampleCenter ? env_.sampleCenter() : dc::NotSetValue;
    if (env_.datafiles != nullptr) {
      dc::TVsmMeasurement row = FreshResult(run);
      ReadPlatform(now);
      WriteLocateRow(*env_.datafiles, row, LocateTypeForMethod(run.cmd.AutoCenter), dc::FieldsOf(now),
                     run.module->SignalScale, [this](const std::string& line) { Status(2, line); });
    }
  }
  StartModule(run);
  return status;
}

// Returns 0, kPointNoCentre when no centre is set, or kPointMotorFault for every other motor
// failure. Vantor mode never moves the sample.
int TACMeasure::MoveToPoint(Run& run, PointMove move) {
  if (move == PointMove::kNone || run.vantor) return 0;
  bool moved = false;
  const int code = MoveSampleTo(*run.motor, run.centre, MoveOffsetMm(move, run.module->Coil().CoilCC), &moved);
  if (code == kPointNoCentre) {
    Status(2, "The sample centre is not set: centre the sample before measuring AC susceptibility");
    return code;
  }
  if (code != 0) return code == kPointMotorFault ? code : kPointMotorFault;
  // The wait is the averaging time plus 2 s: an averaging time of 0.5 s waits 2500 ms, and a
  // non-positive or NaN time counts as 1 s, which waits 3000 ms.
  if (moved && !run.simulatedMotor) {
    // The result in progress saw the sample move: let it finish before the point's own result.
    double averaging = run.module->GetAveragingTime();
    if (!(averaging > 0)) averaging = 1;
    Pass(run, static_cast<std::int64_t>(averaging * 1000) + 2000);
  }
  return 0;
}

// Does nothing unless recording is on. The file name uses the datafile only when it exists, along
// with the status log's folder and the wall time; the code argument is passed through to the
// capture.
int TACMeasure::ProcessWaveform(Run& run, int code) {
  if (run.recording == 0) return 0;
  std::string datafile = env_.datafiles != nullptr ? env_.datafiles->CurrentDatafile() : std::string();
  std::error_code ec;
  const bool exists = !datafile.empty() && std::filesystem::exists(datafile, ec);
  const std::string logFolder = env_.logs != nullptr ? std::filesystem::path(env_.logs->statusLog.FileName())
                                                           .parent_path()
                                                           .string()
                                                     : std::string();
  platform::Clock& clock = env_.clock != nullptr ? *env_.clock : platform::ProcessClock();
  const std::string name = WaveformCapture::FileName(datafile, exists, logFolder, clock.WallNow());
  return waveforms_.Process(run.setup.fACDriveAmplitude, run.setup.fACFrequency, code, name);
}

// Walks the sequence letters in order. Each letter first moves the sample; N nulls, W and d take
// no point, r takes a reversed point, and every other letter takes a point. The letters of the
// points taken form a pattern that picks how they combine into the result; a pattern with no
// combination yields kPointLockinError.
int TACMeasure::MultiAcquire(Run& run, const std::string& sequence, dc::TVsmMeasurement& m) {
  auto& module = *run.module;
  module.Trace1(120);
  Trace(platform::Format("AC %d point measure stated drive=%g Oe freq=%g Hz", run.setup.nAutoNulling,
                         run.setup.fACDriveAmplitude, run.setup.fACFrequency));
  run.maxSignal = 0;
  run.maxCal = 0;
  run.haveReverse = false;
  // The coilset thermometer's readings during the sequence, when it gives any.
  dc::TMinMaxTracker& tracker = env_.tracker != nullptr ? *env_.tracker : ownTracker_;
  tracker.StartMinMax(0);
  std::string measured;
  std::vector<AcPoint> points;
  int code = 0;
  for (const char letter : sequence) {
    switch (letter) {
      case 'N': module.Trace1(121); break;
      case 'C': case 'c': module.Trace1(122); break;
      case 'B': case 'b': module.Trace1(123); break;
      case 'T': module.Trace1(124); break;
      case 'r': module.Trace1(125); break;
      default: module.Trace1(126); break;
    }
    // The first failed move ends the sequence: a later good move would hide a misplaced point.
    if (const int moved = MoveToPoint(run, MoveForLetter(letter)); moved != 0) {
      code = moved;
      break;
    }
    if (StopRequested(run)) break;
    // Nulling changes the background the remembered calibration was measured under.
    if (letter == 'N') {
      InvalidateCalibration();
      int nullStatus = 0;
      double ratio = 0;
      double phase = 0;
      const int nulled = module.NullSignal(run.setup.fACDriveAmplitude, run.setup.fACFrequency,
                                           run.setup.fACDuration, run.setup.nAutoNulling, run.setup.fTargetPhase,
                                           nullStatus, ratio, phase, [this, &run] { return StopRequested(run); });
      Trace(platform::Format("AC measured nulling N=%d err=%d drive=%g Oe freq=%g Hz", 0, nulled,
                             run.setup.fACDriveAmplitude, run.setup.fACFrequency));
      if (nulled != 0) {
        Status(1, "Failed to null the background signal prior to measuring. Accuracy will be reduced.");
      }
      Status(-2, platform::Format(
                     "Nulling data, drive=%g, frequency=%g, duration=%g, status=%d, trim ratio=%g, trim phase=%g",
                     run.setup.fACDriveAmplitude, run.setup.fACFrequency, run.setup.fACDuration, nullStatus, ratio,
                     phase));
      // A nulling step adds no point to the pattern.
      continue;
    }
    if (letter == 'W' || letter == 'c') ProcessWaveform(run, 3);
    if (letter == 'T') ProcessWaveform(run, 1);
    if (letter == 'b') ProcessWaveform(run, 2);
    // W and d are markers only: after any waveform processing they neither take a point nor enter
    // the pattern.
    if (letter == 'W' || letter == 'd') continue;
    // A reversed point is kept in run.reverse rather than in the pattern.
    if (letter == 'r') {
      code = AcquireReversed(run, m, 0);
      Trace("AcquireData r err = " + std::to_string(code));
      module.Trace1(127);
      if (code != 0) break;
      continue;
    }
    // Each bottom point first puts the module back into normal mode with the run's harmonics.
    if (letter == 'B') {
      module.SetMeasureMode(kModeNormal, run.setup.fACharmonics);
      StartModule(run);
    }
    AcPoint point;
    code = AcquireData(run, letter, point, m);
    Trace("AcquireData " + std::string(1, letter) + " err = " + std::to_string(code));
    // In two-point mode every good bottom point is followed by a reversed point, with a 1 s settle
    // on a real module and none when simulated.
    if (code == 0 && run.twoPoint && (letter == 'B' || letter == 'b')) {
      code = AcquireReversed(run, m, run.simulatedModule ? 0 : kTwoPointSettleMs);
      Trace("AcquireData B- err = " + std::to_string(code));
    }
    module.Trace1(127);
    if (code != 0) break;
    points.push_back(point);
    measured += letter;
  }
  // A stop during an otherwise good sequence is still reported as a stopped point.
  if (code == 0 && StopRequested(run)) code = kPointStopped;
  auto& d = m.fMeasureData;
  double minimum = 0, maximum = 0, mean = 0;
  // The thermometer counts only when it reports success and a positive mean.
  const bool thermometer = tracker.StopMinMax(minimum, maximum, mean) == 0 && mean > 0;
  // The signals and gain are recorded even for a failed sequence, so the record shows what the
  // module saw.
  d.fMaxPickupSignal = run.maxSignal;
  d.fMaxCalibSignal = run.maxCal;
  d.fGain = run.gain;
  Trace(platform::Format("Multi AcquireErr = %d", code));
  if (code != 0) return code;

  const auto& coil = module.Coil();
  const double k = coil.SensitivityK;
  const std::int32_t harmonics = run.setup.fACharmonics;
  memory_.valid = CalibrationValid();
  const AcPoint* reverse = run.haveReverse ? &run.reverse : nullptr;
  // "CB" calibrates from the centre and bottom points and marks the calibration valid, while "B"
  // alone uses the remembered calibration. "BTb" and "CBTbc" combine three or five points and keep
  // the validity their combination reports.
  if (measured == "CB") {
    CalibrateFromCentre(points[0], points[1], coil.CalCoilRatioR, k, memory_);
    calibrationValid_.store(true);
    CombineOnePoint(points[1], k, harmonics, memory_, OnePointVariant{run.vantor, reverse}, d);
  } else if (measured == "B") {
    CombineOnePoint(points[0], k, harmonics, memory_, OnePointVariant{run.vantor, reverse}, d);
  } else if (measured == "BTb") {
    // Equal times on the two bottom points give code 3; being positive, it fails the result
    // without resetting the module.
    if (points[2].time - points[0].time == 0) {
      Status(0, "Bad measure, zero duration");
      return 3;
    }
    CombineThreePoints(points[0], points[1], points[2], reverse, k, harmonics, d, memory_);
    calibrationValid_.store(memory_.valid);
  } else if (measured == "CBTbc") {
    AcPoint top;
    if (CombineFivePoints(points[0], points[1], points[2], points[3], points[4], reverse, k, harmonics, d, memory_,
                          &top) != 0) {
      Status(0, "Bad measure, zero duration");
      return 3;
    }
    calibrationValid_.store(memory_.valid);
    Trace(platform::Format("ACRawData,TopAdj,time,%g,gain,0,i1,%g,q1,%g,i2,%g,q2,%g", top.time, top.signal.real(),
                           top.signal.imag(), top.cal.real(), top.cal.imag()));
  } else {
    return kPointLockinError;
  }
  // Thermometer readings replace the platform temperature set by AcquireData.
  if (thermometer) {
    d.fTemperature = mean;
    d.fMinTemperature = minimum;
    d.fMaxTemperature = maximum;
  }
  Trace(platform::Format("Multi acquireErr exit = %d", code));
  return 0;
}

int TACMeasure::AcquireReversed(Run& run, dc::TVsmMeasurement& m, std::int64_t settleMs) {
  auto& module = *run.module;
  module.SetMeasureMode(kModeReversed, run.setup.fACharmonics);
  StartModule(run);
  Pass(run, settleMs);
  AcPoint point;
  const int code = AcquireData(run, 'r', point, m);
  module.SetMeasureMode(kModeNormal, run.setup.fACharmonics);
  StartModule(run);
  Pass(run, settleMs);
  if (code == 0) {
    run.reverse = point;
    run.haveReverse = true;
  }
  return code;
}

// Waits for the module's next result, reads the point and fills the record with platform readings
// taken around it. It returns 0, the wait's code, or kPointBusError when the point could not be
// read. A raw row is appended whenever a datafile service exists.
int TACMeasure::AcquireData(Run& run, char letter, AcPoint& point, dc::TVsmMeasurement& m) {
  auto& module = *run.module;
  auto& d = m.fMeasureData;
  if (!run.haveSnapshot) {
    ReadPlatform(run.snapshot);
    run.haveSnapshot = true;
  }
  // The previous point's end readings serve as this point's start readings.
  services::PlatformSnapshot start = run.snapshot;
  double averaging = module.GetAveragingTime();
  // Falls back to the setup's duration, then to 1 s, when the module gives no positive averaging
  // time.
  if (!(averaging > 0)) averaging = run.setup.fACDuration > 0 ? run.setup.fACDuration : 1;
  ResultWait wait;
  wait.deadlineMs = platform::MsClock() + ResultDeadlineMs(averaging);
  wait.stop = [this, &run] { return StopRequested(run); };
  wait.pass = [this, &run](std::int64_t ms) { Pass(run, ms); };
  wait.trace = [this](const std::string& text) { Trace(text); };
  const ResultWaitOutcome outcome = WaitForNewMeasure(module, wait);
  d.fSorbexStatus = outcome.status;
  if (outcome.code != 0) {
    Trace(platform::Format("WaitforNewMeausure err = %d status = %d", outcome.code, outcome.status));
    return outcome.code;
  }
  // Only bottom and top points start a waveform capture.
  if (letter == 'B' || letter == 'T' || letter == 'b') {
    WaveformPort port;
    port.write = [&module](int p, int v) { return module.SendSDO(p, v); };
    port.readInt = [&module](int p, int& v) { return module.ReadSDO(p, v); };
    // The module ends the transfer by refusing the sample after the last; our bus library reports
    // the refusal as an aborted transfer.
    port.readReal = [&module](int p, double& v) {
      const int status = module.ReadSDO(p, v);
      return status == ZV_SDO_ABORTED ? waveform::kEndStatus : status;
    };
    waveforms_.Start(run.recording, run.simulatedModule, run.setup.fACFrequency, run.setup.fACDuration, port);
  }
  ac::TSorbexDataBlock block;
  ac::TRawMeasureResults raw;
  raw.measureType = ac::kMeasureTypeAc;
  raw.pointType = PointTypeOf(letter);
  raw.drive = run.setup.fACDriveAmplitude;
  raw.frequency = run.setup.fACFrequency;
  if (const int read = ReadPoint(module, point, block, raw); read != 0) {
    Trace(platform::Format("AcquireData err = %d", read));
    // Any read failure is reported as a bus error, whatever its code.
    return kPointBusError;
  }
  if (letter == 'B' && env_.maps != nullptr) {
    const bool busSimulated = env_.simulationMask != nullptr && (env_.simulationMask->load() & services::kSimCanLink) != 0;
    env_.maps->ReadMappedData(m.fInteractive ? 0 : 1, m.fMappedFields, env_.channelReader, busSimulated);
  }
  double position = dc::NotSetValue;
  // A failed position read leaves NotSetValue rather than a stale value.
  if (run.motor->ReadSDO(bus::motor::kActualPosition, position) != 0) position = dc::NotSetValue;
  point.position = position;
  raw.actualPosition = position;
  run.maxSignal = std::max(run.maxSignal, raw.maxSig);
  run.maxCal = std::max(run.maxCal, raw.maxCal);
  // The module's automatic gain is frozen at what it chose for the rest of the sequence. Only a
  // bottom point chooses: at the centre the sample's signal vanishes, and a gain chosen there rails
  // at the bottom and top points of a strong sample.
  if ((run.gain == -1 || run.gain == -2) && (letter == 'B' || letter == 'b')) {
    double chosen = 0;
    // Only a positive gain read back is accepted; it is also stored as the last autorange gain, so
    // later results and runs start from it.
    if (module.ReadGain(chosen) == 0 && chosen > 0) {
      run.gain = chosen;
      module.WriteGain(chosen);
      StartModule(run);
      Trace("Lockin gain = " + platform::FormatG(chosen));
      lastAutorangeGain_.store(chosen);
    }
  }

  // The copy keeps the start values if the read fails; that unchanged snapshot then becomes the
  // next point's start.
  services::PlatformSnapshot end = start;
  const bool readings = ReadPlatform(end);
  run.snapshot = end;
  d.fKelvraFields1 = dc::FieldsOf(start);
  d.fKelvraFields2 = dc::FieldsOf(end);
  d.fChamberTemp = dc::NotSetValue;
  d.fMeasureTime = raw.time;
  // With readings, the values are the midpoints between start and end (a temperature of 300 at the
  // start and 302 at the end gives 301). Without them, time comes from the point, temperature is
  // NotSetValue and field is 0.
  d.fTime = readings ? (start.timeStamp + end.timeStamp) / 2 : raw.time;
  d.fTemperature = readings ? (start.temperature + end.temperature) / 2 : dc::NotSetValue;
  d.fField = readings ? (start.field + end.field) / 2 : 0;
  d.fPosition = position;
  d.fCurrent = d.fCurrentPP = dc::NotSetValue;
  d.fMotorStatus = 0;
  d.fHarmonicMask = block.harmonicMask;
  d.fTrimRatio = raw.trim_ratio;
  d.fTrimPhase = raw.trim_phase;
  d.fNullStatus = raw.null_status;
  d.resultSequenceNumber = block.resultSequenceNum;
  d.fReadings = block.numSamples;
  d.measureTimer = block.measureTimer;
  double value = 0;
  // A simulated module, or a failed read, reports the commanded drive and frequency as the actual
  // ones.
  d.fACActualAmplitude = run.simulatedModule || module.GetDriveField(value) != 0 ? run.setup.fACDriveAmplitude : value;
  d.fACActualFrequency = run.simulatedModule || module.GetDriveFrequency(value) != 0 ? run.setup.fACFrequency : value;
  d.fACActualDuration = averaging;
  raw.temperature = d.fTemperature;
  raw.field = d.fField;
  raw.gain = run.gain;
  // The raw file has its own error reporting: its outcome never enters the point's code.
  if (env_.datafiles != nullptr) {
    datafile::DataLayout layout;
    layout.vantorMode = run.vantor;
    layout.harmonics = run.setup.fACharmonics;
    env_.datafiles->AppendToRawDatafile(env_.datafiles->CurrentDatafile(),
                                        datafile::RawDatafileRow(raw, env_.datafiles->NextRawMeasureNumber(), layout));
  }
  return 0;
}

// Called only for negative codes. It turns nulling off for the rest of the run, so later sequences
// are built without the nulling step.
void TACMeasure::ResetModuleAfterFailure(Run& run) {
  auto& module = *run.module;
  module.StopMeasurement(false);
  module.NullCoil(0);
  // The remembered background was measured under the trim that is now off.
  InvalidateCalibration();
  run.nulling = false;
  module.SetMeasureMode(kModeNormal, 0);
  StartModule(run);
}

// A good code computes the moment, and a refused moment keeps its reason for the posted status. A
// failed code is written as invalid with its status text. Either way the row is numbered, written
// and posted.
void TACMeasure::WriteResult(Run& run, dc::TVsmMeasurement& m, int code) {
  auto& d = m.fMeasureData;
  auto& r = m.fMeasureResults;
  std::string reason;
  const std::int32_t status = StatusOfCode(code);
  if (code == 0) {
    const dc::MomentInputs inputs{run.module->Coil(), run.motor->Calibration, run.module->Calibration(),
                                  env_.systemData != nullptr ? env_.systemData->DebugTemperature : -1};
    const dc::MomentOutcome outcome = ac::ComputeACMoment(m, inputs);
    // Notes pass through notices_, which is reset at the start of each run.
    for (const auto& text : notices_.Fresh(outcome.notes)) Status(1, text);
    if (outcome.result == dc::kMomentRefused) {
      reason = outcome.reason;
    } else {
      r.fMeasureStatus = 0;
    }
  } else {
    // Validity follows the computation: a result that is not a good one is never written as valid.
    d.fValid = false;
    d.fACValid = false;
    r.fMeasureStatus = status;
    reason = AcStatusText(status);
    // Only negative codes reset the module; positive ones such as the zero-duration 3 just mark
    // the row.
    if (code < 0) {
      Status(101, AcStatusText(status));
      ResetModuleAfterFailure(run);
    }
    services::PlatformSnapshot now;
    // For a failed result, the end fields are refreshed when the platform can be read.
    if (ReadPlatform(now)) d.fKelvraFields2 = dc::FieldsOf(now);
  }
  d.fACStatus = r.fMeasureStatus;
  d.fACValid = d.fValid;
  Trace(platform::Format("Building datafile string N,err,valid %d,%d,%d", measureNumber_, code, d.fValid ? 1 : 0));
  // Failed results use up a row number as well.
  d.measurementNumber = measureNumber_++;
  dc::ApplyRowComments(r.fComment, run.vantor, dc::NotSetValue, firstRow_, pendingTouchdown_);
  datafile::RowContext context;
  context.layout.vantorMode = run.vantor;
  context.layout.harmonics = run.setup.fACharmonics;
  context.layout.uuUnits = env_.systemData != nullptr ? env_.systemData->uu_units : 0;
  context.signalScale = run.module->SignalScale;
  context.sampleCenter = run.centre;
  const std::string row = datafile::DatafileRow(m, context);
  if (env_.datafiles != nullptr) {
    std::string message;
    const int written = env_.datafiles->AppendToDatafile(0, "", row, message);
    // A datafile that cannot be written is reported, but the run goes on.
    if (written != 0) {
      Status(102, "Unable to open datafile (AC): " + env_.datafiles->CurrentDatafile());
      Status(2, "Error " + std::to_string(written) + ", " + message);
    }
  }
  // Cleared once the row is built, so comments do not repeat on the next row.
  r.fComment.clear();
  if (env_.events.result && env_.dispatcher != nullptr) {
    RunResult result;
    result.kind = RunResult::Kind::Ac;
    result.measurement = m;
    result.row = row;
    // A good result posts "Measure completed"; otherwise the refusal or failure text is posted.
    result.status = reason.empty() ? AcStatusText(0) : reason;
    env_.dispatcher->PostTask([post = env_.events.result, result = std::move(result)] { post(result); });
  }
}

// Moves the gain by at most one decade per result, kept between 1 and 100. With the defaults
// (adcMax 4.5, high 0.8, low 0.0444), a signal above 3.6 V lowers gain 10 to 1, and one below
// about 0.2 V raises it to 100. An unchanged gain writes nothing.
void TACMeasure::Autorange(Run& run, const dc::TVsmMeasurement& m) {
  const auto& d = m.fMeasureData;
  const double s = std::max(d.fMaxPickupSignal, d.fMaxCalibSignal);
  Trace("PerformMultiMeasureAR max signal = " + platform::FormatG(s));
  const double high = env_.systemData != nullptr ? env_.systemData->AutorangeHigh : 0.8;
  const double low = env_.systemData != nullptr ? env_.systemData->AutorangeLow : 0.0444;
  const double adcMax = env_.systemData != nullptr ? env_.systemData->ADCmaxVoltage : 4.5;
  double gain = run.gain;
  if (s > high * adcMax && gain > 1) {
    gain /= 10;
  } else if (s < low * adcMax && gain < 100) {
    gain *= 10;
  }
  if (gain == run.gain) return;
  run.gain = gain;
  run.module->WriteGain(gain);
  StartModule(run);
  lastAutorangeGain_.store(gain);
  Trace("PerformMultiMeasureAR set gain= " + platform::FormatG(gain));
}

}  // namespace sorbex::runs
