/*
 * Runs a centring scan. The motor carries the sample through the coil while the AC module
 * measures, and each pass's moments are fitted for a centre. Between passes the gain moves up or
 * down one range until a pass fits well, peaks high, rails at the lowest gain or can range no
 * further. CenterScan checks the token, the module, the motor and the clock, then hands off to a
 * ScanRun. ScanRun::Run calls Prepare once and RunPass repeatedly through PassLoop, and Close runs
 * on every exit to decide what the outcome reports. Range, gain, last change direction, kept pass
 * and fit start centres persist in members across passes.
 */
#include "locate/CenterScan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "bus/BusHooks.h"
#include "bus/MotorDictionary.h"
#include "dc/DcFrequencyPlan.h"
#include "locate/FitCenter.h"
#include "locate/ScanActivity.h"
#include "locate/ScanCapture.h"
#include "locate/ScanFile.h"
#include "locate/ScanMoments.h"
#include "locate/ScanSample.h"
#include "platform/AtomicFile.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "platform/Waits.h"
#include "services/BusTimeStamp.h"
#include "services/TraceList.h"

namespace sorbex::locate {

namespace {

// Gains by range index, with the matching label in kRangeNames: index 0 is gain 1, shown as "100"
// mV.
constexpr double kGains[] = {1, 10, 100};
constexpr const char* kRangeNames[] = {"100", "10", "1"};
// The start centre for both fits when no sample centre is known, in mm.
constexpr double kUnsetCentreMm = 5;
constexpr double kMoveThreshold = 0.05;
constexpr int kMeasuringStatus = 2;
// Together with kStartWaitMs, measuring must begin within 100 × 100 ms = 10 s.
constexpr int kStartWaits = 100;
constexpr std::int64_t kStartWaitMs = 100;
constexpr std::int64_t kSettleMs = 1000;
// A pass whose scaled peak reaches this value stops the gain from being raised further.
constexpr double kPeakLimit = 0.2;
// The gain value written while the AC signal is nulled; WriteGain gives it its meaning.
constexpr double kAutoGain = -2;
constexpr int kDcMeasureMode = 2;

// The best pass so far: the one whose centre the scan hands out.
struct BestPass {
  bool valid = false;
  int state = kFitFailed;
  double centre = 0;
  double quality = 0;
  ScanPlot plot;
};

class ScanRun {
 public:
  ScanRun(const LocateContext& ctx, const ScanRequest& request, ScanOutcome& outcome, const bus::HardwareToken& token,
          std::stop_token stop, ac::TSorbexModule& module, bus::TMotor& motor)
      : ctx_(ctx), request_(request), outcome_(outcome), token_(token), stop_(std::move(stop)), module_(module),
        motor_(motor), dc_(request.kind == kScanDc), cal_(motor.Calibration) {}

  int Run() {
    // The hardware is ours: a stop left from an earlier operation is not meant for this scan.
    bus::MotionAbort() = false;
    // Records whether this scan's own stop set the motion abort, so that the abort is cleared
    // afterwards only in that case.
    std::atomic<bool> stoppedHere{false};
    {
      // The stop ends the motor's moves and waits at once; the scan's own checks see it too.
      std::stop_callback abortMotion(stop_, [&stoppedHere] {
        stoppedHere = true;
        bus::MotionAbort() = true;
      });
      // From here on every way out runs the closing steps.
      struct Closing {
        ScanRun& run;
        ~Closing() { run.Close(); }
      } closing{*this};
      // Until a pass sets a state, leaving counts as cancelled; Close turns that into a failure
      // when no stop came.
      result_ = kScanCancelled;
      if (Prepare() && !Cancelled()) PassLoop();
    }
    // The abort served this scan only; the caller's next moves must not end at once.
    if (stoppedHere) bus::MotionAbort() = false;
    return outcome_.state;
  }

 private:
  bool Cancelled() const {
    // A stop request, a motion abort raised anywhere, or deactivation all count as a cancel.
    return stop_.stop_requested() || bus::MotionAbort().load() ||
           platform::Services::Get().activation().Deactivated();
  }
  bool MotorSimulated() const { return motor_.Simulated(); }
  void Report(int level, const std::string& text) const {
    if (ctx_.logs != nullptr) ctx_.logs->statusLine.Report(level, text);
  }
  void Trace(const std::string& text) const {
    if (ctx_.logs != nullptr) ctx_.logs->trace.Add(services::kTraceAcSteps, text, false);
  }
  bool TraceOn() const {
    return ctx_.logs != nullptr && (ctx_.logs->trace.Switches() & services::kTraceAcSteps) != 0;
  }
  // A settling wait the simulated motor does not need; false when stopped.
  bool Wait(std::int64_t ms) {
    // A simulated motor skips the wait but still checks for a cancel.
    if (MotorSimulated()) return !Cancelled();
    return platform::SleepUnlessStopped(*ctx_.clock, ms, stop_) && !Cancelled();
  }
  // Maps a centre onto the motor's scale relative to the coil centre: with MinPosition 0,
  // CoilCenter 30 and centre 32, the offset is 0 − (32 − 30) = −2.
  double Offset(double centre) const { return cal_.MinPosition - (centre - module_.Coil().CoilCenter); }
  std::string KindText() const { return std::to_string(request_.kind); }

  bool Prepare();
  void PassLoop();
  bool RunPass();
  void ComputeConversion();
  void StartAt(const char* label, int p);
  void Close();

  const LocateContext& ctx_;
  const ScanRequest& request_;
  ScanOutcome& outcome_;
  const bus::HardwareToken& token_;
  std::stop_token stop_;
  ac::TSorbexModule& module_;
  bus::TMotor& motor_;
  const bool dc_;
  config::TMotorCalibration& cal_;

  int result_ = kScanCancelled;
  int range_ = 0;
  double gain_ = 1;
  int p_ = 0;  // the last range change: 1 up, -1 down, 0 none
  // Set when a pass is discarded, so that Close replots the kept pass.
  bool usePrevious_ = false;
  double amplitude_ = 0;  // drive, Oe
  double frequency_ = 0;  // lock-in, Hz
  double averaging_ = 0;  // s
  double motion_ = 0;     // vibration amplitude A, mm
  double motorHz_ = 0;
  DcScanConversion dcMoment_;
  std::complex<double> acFactor_{1, 0};
  std::int64_t startMs_ = 0;
  double travel_ = 0;
  // The start values for the real and imaginary fits, each carried from one pass to the next.
  double centreR_ = 0, centreI_ = 0;
  BestPass best_;
  ResponseCurve model_;
  ScanFile file_;
  bool fileBegun_ = false;
  bool railed_ = false;
};

bool ScanRun::Prepare() {
  // A locate row from an earlier centring must not outlive a new scan.
  if (ctx_.state != nullptr) ctx_.state->ClearPendingLocateRow();
  module_.StopMeasurement(true);
  module_.NullCoil(0);
  if (Cancelled()) return false;
  // Every scan starts at the lowest gain.
  range_ = 0;
  gain_ = kGains[0];
  Report(0, std::string("Scanning sample center at range ") + kRangeNames[0] + "mV");
  motor_.SetAmplitude(0);
  motor_.WaitForAmplitude(cal_.ScanDCfrequency);
  if (Cancelled()) return false;

  if (dc_) {
    motorHz_ = dc::PlanDcFrequencies(cal_.ScanDCfrequency).motorHz;
    frequency_ = motorHz_;
    amplitude_ = 0;
    // DC averaging spans ScanDCcycles motor cycles: 10 cycles at 20 Hz gives 0.5 s, and a zero
    // frequency gives 0.
    averaging_ = frequency_ > 0 ? cal_.ScanDCcycles / frequency_ : 0;
  } else {
    // The request's drive is used when it is positive; zero or a negative value falls back to the
    // calibration.
    amplitude_ = request_.acAmplitudeOe > 0 ? request_.acAmplitudeOe : cal_.ScanACamplitude;
    frequency_ = request_.acFrequencyHz > 0 ? request_.acFrequencyHz : cal_.ScanACfrequency;
    // Caller 1 averages over the DC cycles, provided ScanDCfrequency is positive; any other caller
    // uses ScanACduration.
    averaging_ = request_.caller == 1 && cal_.ScanDCfrequency > 0 ? cal_.ScanDCcycles / cal_.ScanDCfrequency
                                                                  : cal_.ScanACduration;
  }
  module_.WriteGain(gain_);
  module_.SetAveragingTime(0, averaging_, 0, frequency_);
  module_.SetDriveField(amplitude_);
  module_.SetDriveFrequency(frequency_);
  if (Cancelled()) return false;

  motor_.SendSDO(bus::motor::kVelocity, cal_.MoveVelocity);
  const double known = ctx_.state != nullptr ? ctx_.state->SampleCenter() : config::NotSetValue;
  // An unknown sample centre starts both fits at 5 mm.
  const double centre = known == config::NotSetValue ? kUnsetCentreMm : known;
  centreR_ = centreI_ = centre;
  motion_ = dc_ ? cal_.ScanDCamplitude : 0;
  double z0 = 0;
  motor_.ReadSDO(bus::motor::kActualPosition, z0);
  // The pre-position lies two vibration amplitudes above MinPosition; for a downward scan it is
  // the scan range's end, capped two amplitudes below MaxPosition.
  double pre = cal_.MinPosition + 2 * motion_;
  if (cal_.ScanDown) pre = std::min(cal_.MinPosition + cal_.ScanRange, cal_.MaxPosition - 2 * motion_);

  if (!dc_) {
    // Only the AC path homes the motor and nulls the signal before moving; the DC path does
    // neither.
    if (ctx_.homeMotor) ctx_.homeMotor(token_, stop_);
    if (Cancelled()) return false;
    module_.WriteGain(kAutoGain);
    int nullStatus = 0;
    double ratio = 0, phase = 0;
    module_.NullSignal(amplitude_, frequency_, averaging_, 1, 0, nullStatus, ratio, phase,
                       [this] { return Cancelled(); });
    if (Cancelled()) return false;
  }
  motor_.MoveToPosition(kMoveThreshold, z0 - pre, pre);
  motor_.SendSDO(bus::motor::kCurrentLimit, cal_.MeasureCurrentLimit);
  if (Cancelled()) return false;
  if (dc_) {
    // The drive frequency follows the motor only when SetOscillation answers 0.
    if (motor_.SetOscillation(motion_, cal_.ScanDCfrequency) == 0) module_.SetDriveFrequency(motorHz_);
  }
  motor_.SendSDO(bus::motor::kCurrentLimit, cal_.MeasureCurrentLimit);
  if (Cancelled()) return false;
  if (dc_) {
    motor_.SetAmplitude(motion_);
    motor_.WaitForAmplitude(cal_.ScanDCfrequency);
    motor_.StartOscillate();
    if (!Wait(kSettleMs)) return false;
  }
  module_.WriteGain(gain_);
  module_.SetMeasureMode(dc_ ? kDcMeasureMode : module_.Coil().CalCoilModeNormal, 0);
  // Each setting change is followed by a settle wait, and a stop during any wait abandons the
  // preparation.
  if (!Wait(kSettleMs)) return false;
  module_.SetDriveField(amplitude_);
  module_.StartMeasurement("Scan1 " + KindText());
  if (!Wait(kSettleMs)) return false;

  ComputeConversion();
  const int model = dc_ ? kVibratingModel : kStaticModel;
  // The module's ideal waveforms are preferred; the loaded ones are used only when the module's
  // waveforms yield an empty curve.
  model_ = ResponseCurve::FromIdeal(module_.Ideal(), model);
  if (model_.Empty()) model_ = ResponseCurve::FromIdeal(config::LoadIdealWaveforms(), model);
  ScanFileHeader header;
  header.dcScan = dc_;
  header.amplitude = dc_ ? motion_ : amplitude_;
  header.frequency = frequency_;
  if (ctx_.platform != nullptr) {
    services::PlatformSnapshot snapshot;
    ctx_.platform->GetSystemData(snapshot);
    header.temperature = snapshot.temperature;
    header.field = snapshot.field;
  }
  if (ctx_.ovenTemperature) {
    const double oven = ctx_.ovenTemperature();
    // An oven's reading replaces the platform's temperature in the file header, as it does in a
    // locate row.
    if (oven != config::NotSetValue) header.temperature = oven;
  }
  file_.Begin(header);
  fileBegun_ = true;
  // The time origin handed to every pass's sampler.
  startMs_ = ctx_.clock->NowMs();
  return true;
}

void ScanRun::ComputeConversion() {
  if (!dc_) {
    acFactor_ = module_.Coil().ACMomentCalFactor;
    return;
  }
  dcMoment_ = DcScanConversion(module_.Coil(), cal_, module_.Calibration(), motorHz_, motion_);
  // An unusable DC conversion is only reported at level 1; the scan goes on with it.
  if (!dcMoment_.Usable()) {
    Report(1, "Centering scan: the DC moment cannot be computed with the present calibration");
  }
}

// Restarts measuring at the new gain and records the direction of the change in p_, which the next
// pass's ranging rules read.
void ScanRun::StartAt(const char* label, int p) {
  module_.StopMeasurement(true);
  module_.WriteGain(gain_);
  module_.SetDriveField(amplitude_);
  module_.StartMeasurement(label + KindText());
  Report(0, std::string("Changing range to ") + kRangeNames[range_] + "mV");
  p_ = p;
}

void ScanRun::PassLoop() {
  while (!Cancelled()) {
    if (!RunPass()) return;
  }
}

// One pass and the gain ranging after it; false when the scan is over.
bool ScanRun::RunPass() {
  const double passStart = services::BusTimeStamp();
  const double low = cal_.MinPosition + 2 * motion_;
  const double high = cal_.MaxPosition - 2 * motion_;
  // A pass runs from two amplitudes above MinPosition to ScanRange further on, clamped to the
  // allowed window. For example, MinPosition 0, MaxPosition 40, ScanRange 30 and amplitude 1 give
  // start 2 and end min(max(28, 2), 38) = 28.
  double start = std::min(low, high);
  double end = std::min(std::max(cal_.MinPosition + cal_.ScanRange - 2 * motion_, low), high);
  // Only a real motor scans downward by swapping the ends.
  if (cal_.ScanDown && !MotorSimulated()) std::swap(start, end);
  if (MotorSimulated()) Scanning().stepPosition = start;

  // The move to the start uses the move velocity; the slower scan velocity is set only for the
  // pass itself.
  motor_.SendSDO(bus::motor::kVelocity, cal_.MoveVelocity);
  motor_.MoveToPosition(kMoveThreshold, 0, start);
  motor_.SendSDO(bus::motor::kVelocity, cal_.ScanVelocity);
  if (Cancelled()) return false;

  // Polls until the module reports measuring, giving up after 100 polls with a fit failure.
  for (int waits = 0; module_.GetMeasureStatus() != kMeasuringStatus; ++waits) {
    if (waits >= kStartWaits) {
      Report(1, "Timeout waiting for measuring to start");
      result_ = kFitFailed;
      return false;
    }
    if (!platform::SleepUnlessStopped(*ctx_.clock, kStartWaitMs, stop_) || Cancelled()) return false;
  }
  travel_ = std::fabs(start - end);

  ScanSampleSetup setup;
  setup.dcScan = dc_;
  setup.target = end;
  setup.sampleSeconds = dc_ ? (cal_.ScanDCfrequency > 0 ? cal_.ScanDCcycles / cal_.ScanDCfrequency : 0.1)
                            : cal_.ScanACduration;
  setup.startMs = startMs_;
  setup.captured = ctx_.systemData != nullptr && ctx_.systemData->PdoScanSample != 0;
  setup.motorSimulated = MotorSimulated();
  const double velocity = cal_.ScanVelocity > 0 ? cal_.ScanVelocity : bus::TMotor::kDefaultVelocity;
  // The sampler's limit is twice the travel time plus 30 s: 26 mm at 2 mm/s gives 26,000 + 30,000
  // = 56,000 ms.
  setup.limitMs = static_cast<std::int64_t>(1000 * (travel_ / velocity) * 2) + 30'000;
  ScanActivity& activity = Scanning();
  activity.railed = false;
  activity.threadRunning = true;
  TScanSample sampler(setup, module_, motor_, *ctx_.clock, activity);
  const int bits = sampler.Execute(stop_, [this](int level, const std::string& text) { Report(level, text); });
  activity.threadRunning = false;
  if (Cancelled() || (bits & kAcquireCancelled) != 0) return false;
  if ((bits & kAcquireBusError) != 0) {
    Report(2, "Centering scan failed: the modules did not answer during the pass");
    result_ = kFitFailed;
    return false;
  }

  std::vector<ScanPoint> points;
  // With captured samples, the points are rebuilt from the motor and channel records; otherwise
  // the sampler's points are used as they are.
  if (setup.captured) {
    if (TraceOn() && !ctx_.logFolder.empty()) {
      platform::WriteFileAtomically(
          (std::filesystem::path(ctx_.logFolder) / CaptureDumpName(dc_)).string(),
          CaptureDumpText(sampler.MotorSamples(), sampler.Channel1(), sampler.Channel2()));
    }
    CapturedPass captured = ConvertCapture(sampler.MotorSamples(), sampler.Channel1(), sampler.Channel2(), dc_);
    if (!captured.ok) {
      Report(2, "Centering scan failed: too few motor positions were recorded during the pass");
      result_ = kFitFailed;
      return false;
    }
    Trace("Scanning dt = " + platform::FormatG(captured.shiftSeconds));
    points = std::move(captured.points);
  } else {
    points = sampler.Points();
  }

  // Moments, and the largest signal and moment.
  double peak = 0, maxMoment = 0;
  // AC moments are taken against the first point's v2 − v difference; an empty pass uses zero.
  const std::complex<double> reference = points.empty() ? std::complex<double>{} : points.front().v2 - points.front().v;
  for (ScanPoint& p : points) {
    p.m = dc_ ? dcMoment_(p.v / p.w) : AcScanMoment(p.v, reference, amplitude_, acFactor_);
    peak = std::max({peak, std::abs(p.v), std::abs(p.v2)});
    maxMoment = std::max(maxMoment, std::abs(p.m));
  }
  // The peak is scaled by the gain and the module's signal scale before it is compared with
  // kPeakLimit.
  peak *= gain_ * module_.SignalScale;

  bool discardPass = false;
  railed_ = activity.railed.load();
  if (railed_) {
    // Railing at gain 1 sets p_ to 1, and the checks below then end the scan with kFitOutOfRange
    // whatever the fit.
    if (gain_ == kGains[0]) {
      Report(1, "Signal exceeded maximum readable value at lowest gain");
      p_ = 1;
    } else if (p_ == 1) {
      Report(0, "Signal exceeded maximum readable value, using previous scan");
      usePrevious_ = true;
      discardPass = true;
      railed_ = false;
      activity.railed = false;
    }
  }

  // Both parts fitted; the lower state wins, and on a tie the larger response.
  std::vector<double> z, yr, yi;
  for (const ScanPoint& p : points) {
    z.push_back(p.positionMm);
    yr.push_back(p.m.real());
    yi.push_back(p.m.imag());
  }
  const FitThresholds thresholds =
      ctx_.systemData != nullptr
          ? FitThresholds{ctx_.systemData->ChiSquareMin, ctx_.systemData->ChiSquareBad}
          : FitThresholds{};
  FitResult fitR = FitCenter(z, yr, model_, centreR_, thresholds);
  FitResult fitI = FitCenter(z, yi, model_, centreI_, thresholds);
  centreR_ = fitR.centre;
  centreI_ = fitI.centre;
  const bool useI = fitI.state < fitR.state ||
                    (fitI.state == fitR.state && std::fabs(fitR.amplitude) < std::fabs(fitI.amplitude));
  Trace(std::string(useI ? "Using I " : "Using R ") +
        platform::Format("StateR = %d StateI = %d Chi2R = %g Chi2I = %g AmpR = %g AmpI = %g", fitR.state, fitI.state,
                         fitR.quality, fitI.quality, fitR.amplitude, fitI.amplitude));
  const FitResult& fit = useI ? fitI : fitR;
  ++outcome_.passes;
  outcome_.gain = gain_;

  // A fit with too few points writes no curve to the scan file.
  file_.AddPass(passStart, points, fit.state == kFitTooFewPoints ? std::vector<double>{} : fit.curve, gain_,
                fit.quality);

  ScanPlot plot;
  plot.maxMoment = maxMoment;
  for (std::size_t k = 0; k < points.size(); ++k) {
    plot.points.push_back({points[k].positionMm, Offset(points[k].positionMm),
                           k < fit.signal.size() ? fit.signal[k] : 0, k < fit.curve.size() ? fit.curve[k] : 0});
  }
  // Only a fit state below kFitFailed gives the plot a centre offset.
  if (fit.state < kFitFailed) {
    plot.offsetDefined = true;
    plot.offset = Offset(fit.centre);
  }
  if (request_.plot) request_.plot(plot);

  // A pass railed after a range increase is clipped: the pass before it stands.
  if (!discardPass) {
    result_ = fit.state;
    // best_ holds the latest pass below kFitFailed, not the pass with the highest quality.
    if (fit.state < kFitFailed) best_ = {true, fit.state, fit.centre, fit.quality, std::move(plot)};
  } else if (best_.valid) {
    result_ = best_.state;
  } else {
    // A discarded pass with no earlier kept pass can never count as good, so a good state is
    // raised to kFitFailed.
    result_ = fit.state < kFitFailed ? kFitFailed : fit.state;
  }

  // Gain ranging.
  const double q = fit.quality;
  // Without system data, the good-fit threshold is 0.997.
  const double good = ctx_.systemData != nullptr ? ctx_.systemData->ChiSquareGood : 0.997;
  bool changed = false;
  // Once the gain has stepped down (p_ −1), it is never raised again, and an unrailed pass ends
  // the scan.
  if (!railed_ && p_ >= 0) {
    // Raising stops on a good fit, on a peak of 0.2 or more, or when the next gain would pass 100.
    // From gain 1 the gain can rise to 10 and then to 100.
    if (q >= good || peak >= kPeakLimit || 10 * gain_ > kGains[2]) return false;
    ++range_;
    gain_ = kGains[range_];
    changed = true;
    StartAt("Scan range ", 1);
  }
  if (q >= good && railed_) {
    // Railed at the lowest gain: it cannot be brought into range, however well it fitted.
    if (p_ == 1) result_ = kFitOutOfRange;
    return false;
  }
  if (q < good && railed_) {
    if (range_ == 0) {
      result_ = kFitOutOfRange;
      return false;
    }
    // A railed pass with a poor fit steps the gain down one range and sets p_ to −1.
    --range_;
    gain_ = kGains[range_];
    changed = true;
    StartAt("Scan railed2 ", -1);
  }
  // True only when the gain changed, which makes PassLoop run another pass.
  return changed;
}

void ScanRun::Close() {
  // Reached through the Closing guard, so an early return or a stop still stops measuring and
  // zeroes the motor's amplitude.
  module_.StopMeasurement(true);
  module_.NullCoil(0);
  motor_.SetAmplitude(0);
  Scanning().stepPosition = kNoStepScan;
  Scanning().threadRunning = false;
  const bool cancelled = Cancelled();
  // A good state stands only when a kept pass backs it.
  if (!cancelled && result_ < kFitFailed && !best_.valid) result_ = kFitFailed;
  // Only a scan that ends with a good or marginal fit hands out a centre.
  if (!cancelled && best_.valid && result_ < kFitFailed) {
    outcome_.centre = best_.centre;
    outcome_.offset = Offset(best_.centre);
    outcome_.quality = best_.quality;
    if (usePrevious_ && request_.plot) request_.plot(best_.plot);
  }
  // A failed save is reported only when a log folder is set.
  if (fileBegun_ && !file_.Save(ctx_.logFolder) && !ctx_.logFolder.empty()) {
    Report(1, std::string("Unable to save the scan file ") + ScanFile::FileName(dc_));
  }
  outcome_.travel = travel_;
  // A cancel overrides any fit state and clears the centre and offset, while the travel is still
  // reported.
  if (cancelled) {
    result_ = kScanCancelled;
    outcome_.centre = outcome_.offset = config::NotSetValue;
  } else if (result_ == kScanCancelled) {
    result_ = kFitFailed;  // ended without a pass and without a stop
  }
  outcome_.state = result_;
}

}  // namespace

int CenterScan(const LocateContext& ctx, const ScanRequest& request, ScanOutcome& outcome,
               const bus::HardwareToken& token, std::stop_token stop) {
  // Reset first, so that no field from an earlier scan survives a refusal.
  outcome = ScanOutcome{};
  auto report = [&](const std::string& text) {
    if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, text);
  };
  // When the context has no hardware lock, the token is not checked.
  if (ctx.hardware != nullptr && !token.Holds(*ctx.hardware)) {
    report(bus::HardwareLock::kInUseText);
    return outcome.state = kFitFailed;
  }
  const auto module = ctx.acModule ? ctx.acModule() : nullptr;
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (module == nullptr || motor == nullptr || ctx.clock == nullptr) {
    report("Unable to scan the sample: the AC module and the motor are not connected");
    return outcome.state = kFitFailed;
  }
  if (request.kind != kScanAc && request.kind != kScanDc) {
    report("Unable to scan the sample: unknown scan kind " + std::to_string(request.kind));
    return outcome.state = kFitFailed;
  }
  // A stop that was already requested returns before any hardware is touched.
  if (stop.stop_requested()) return outcome.state = kScanCancelled;
  ScanRun run(ctx, request, outcome, token, std::move(stop), *module, *motor);
  return run.Run();
}

}  // namespace sorbex::locate
