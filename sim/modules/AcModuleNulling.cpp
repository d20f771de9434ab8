// The AC module's trim coil and its nulling: the search that cancels the background, the
// target-phase nulling of the Vantor variant, and the trim written over the bus.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "cancomm/SdoAbort.h"
#include "platform/Services.h"
#include "sim/modules/AcModuleEmulator.h"

namespace sorbex::sim::modules {
namespace {

namespace abort = cancomm::abort;

constexpr std::uint16_t kNulling = 0x6010;     // sub 1 field, 2 frequency, 3 averaging, 4 command
constexpr std::uint16_t kTrim = 0x6011;        // sub 1 ratio, 2 phase, 3 status
constexpr std::uint16_t kTargetPhase = 0x6015;  // sub 6
// In FinishSearch, sub 4 is the lower bound and sub 2 the upper bound of the nulling frequency.
constexpr std::uint16_t kLimits = 0x6060;

// std::fmod keeps the sign of its argument, so -90 becomes -90 and then 270. A tiny negative such
// as -1e-17 plus 360 rounds to exactly 360, and the last check turns that into 0, so the result
// always stays in [0, 360).
double DegreesIn360(double degrees) {
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  return wrapped >= 360.0 ? wrapped - 360.0 : wrapped;
}

}  // namespace

void AcModuleEmulator::AddTrimObjects(ObjectDictionary& d) {
  const Access rw = Access::kReadWrite;
  for (std::uint8_t sub = 1; sub <= 3; ++sub) d.AddReal32(kNulling, sub, rw, 0);
  d.AddUnsigned(kNulling, 4, DataType::kUnsigned8, rw, 0);
  // Only the command sub acts on a write; field, frequency and averaging are read when a command
  // arrives or a search finishes.
  d.SetWriteHook(kNulling, 4, [this](std::span<const std::uint8_t> v) { return OnNullingCommand(v[0]); });
  d.AddReal32(kTargetPhase, 6, rw, 0);
  // A trim written over the bus is used as given.
  d.AddReal32(kTrim, 1, rw, 0);
  d.AddReal32(kTrim, 2, rw, 0);
  // A bus write to ratio or phase switches the trim on and stamps trimChangedUs_, so the measuring
  // window restarts after it.
  d.SetWriteHook(kTrim, 1, [this](std::span<const std::uint8_t>) {
    SetTrimOnLocked(true);
    return 0u;
  });
  d.SetWriteHook(kTrim, 2, [this](std::span<const std::uint8_t>) {
    SetTrimOnLocked(true);
    return 0u;
  });
  d.AddUnsigned(kTrim, 3, DataType::kUnsigned8, rw, kNullingIdle);
  d.SetReadHook(kTrim, 3, [this](std::vector<std::uint8_t>& v) {
    if (stuckNullingStatus_) v.assign(1, *stuckNullingStatus_);
    return 0u;
  });
}

// Bumping both epochs makes every pending FinishSearch, FinishTargetPhase or FinishCapture return
// without effect. Ratio and phase stay in the dictionary; only the on flag drops.
void AcModuleEmulator::ResetTrimAndCaptureLocked() {
  trimOn_ = false;
  ++nullingEpoch_;
  ++captureEpoch_;
  signalSamples_.clear();
  calibrationSamples_.clear();
  nextSignal_ = nextCalibration_ = 0;
}

void AcModuleEmulator::SetTrimOnLocked(bool on) {
  trimOn_ = on;
  trimChangedUs_ = platform::ProcessClock().NowUs();
}

// With the trim on, ratio 2 and phase 90 give about 0 + 2i; with it off, 0.
std::complex<double> AcModuleEmulator::TrimLocked() const {
  if (!trimOn_) return {};
  const double ratio = dict_->Real32(kTrim, 1);
  const double phase = dict_->Real32(kTrim, 2) * std::numbers::pi / 180;
  return std::polar(ratio, phase);
}

std::uint32_t AcModuleEmulator::OnNullingCommand(std::uint8_t command) {
  // A nonzero 0x2000 sub 0 refuses every command before the range check. Refused commands leave
  // nullingEpoch_ and the status as they were.
  if (dict_->Unsigned(0x2000, 0) != 0) return abort::kDeviceState;
  if (command != 0 && command != 1 && command != 3) return abort::kValueRange;
  // A new command ends whatever the module was doing.
  const std::uint64_t epoch = ++nullingEpoch_;
  switch (command) {
    case 0:
      SetTrimOnLocked(false);
      dict_->SetUnsigned(kTrim, 3, kNullingIdle);
      return 0;
    case 1: {
      // At 1 s the search takes 500 + 3000 = 3500 ms; 0.05 s clamps to 0.1 s (800 ms), and 20 s
      // clamps to 10 s (30500 ms).
      const double averaging = std::clamp<double>(dict_->Real32(kNulling, 3), 0.1, 10);
      const auto searchMs = kNullingSearchBaseMs + static_cast<std::int64_t>(std::lround(3000 * averaging));
      // The search drives the trim itself: what was there no longer applies.
      SetTrimOnLocked(false);
      dict_->SetUnsigned(kTrim, 3, kNullingSearching);
      // A search begun under a fault cannot succeed.
      const bool doomed = nullingFault_ || forcedRailing_;
      Schedule(searchMs, [this, epoch, doomed] { FinishSearch(epoch, doomed); });
      return 0;
    }
    // Command 3 leaves the trim flag and values as they are.
    default:
      dict_->SetUnsigned(kTrim, 3, kNullingTargetPhase);
      Schedule(kTargetPhaseMs, [this, epoch] { FinishTargetPhase(epoch); });
      return 0;
  }
}

// Settings are copied under the lock and the signal is queried unlocked. The result is then
// committed under the lock only if no newer command, reset or power-off has moved the epoch
// meanwhile.
void AcModuleEmulator::FinishSearch(std::uint64_t epoch, bool doomed) {
  struct Job {
    std::shared_ptr<LockinSignal> signal;
    LockinSettings settings;
    bool failing = false;
  };
  std::optional<Job> job = Locked([&](ObjectDictionary& d) -> std::optional<Job> {
    if (epoch != nullingEpoch_) return std::nullopt;
    Job j;
    j.signal = signal_;
    j.settings.driveOe = d.Real32(kNulling, 1);
    j.settings.frequencyHz = std::clamp<double>(d.Real32(kNulling, 2), d.Real32(kLimits, 4), d.Real32(kLimits, 2));
    j.settings.mode = 0;
    j.settings.timeS = platform::ProcessClock().Seconds();
    // !(x > 0) also catches a NaN drive, which fails like zero or negative.
    j.failing = doomed || !(j.settings.driveOe > 0);
    return j;
  });
  if (!job) return;
  // The physics is asked without the lock, as for every sub-sample.
  std::complex<double> background, reference;
  if (job->signal && !job->failing) {
    background = job->signal->Background(job->settings);
    reference = job->signal->TrimReference(job->settings);
  }
  Locked([&](ObjectDictionary& d) {
    if (epoch != nullingEpoch_) return;
    // The trim adds -ratio e^{i phase} times the reference, so cancelling needs ratio e^{i phase}
    // = background / reference. For example, 0.3∠30° over 0.1∠-60° gives ratio 3 at 90°. Having no
    // signal leaves the reference at 0, so the search fails.
    const bool reachable = !job->failing && std::abs(reference) > 0 && std::isfinite(std::abs(background));
    const std::complex<double> trim = reachable ? background / reference : std::complex<double>();
    if (!reachable || std::abs(trim) > kMaxTrimRatio) {
      d.SetUnsigned(kTrim, 3, kNullingFailed);
      return;
    }
    d.SetReal32(kTrim, 1, static_cast<float>(std::abs(trim)));
    // An angle of -90° is stored as 270.
    d.SetReal32(kTrim, 2, static_cast<float>(DegreesIn360(std::arg(trim) * 180 / std::numbers::pi)));
    SetTrimOnLocked(true);
    d.SetUnsigned(kTrim, 3, kNullingFinished);
  });
}

// No physics is computed here; the fault flag is read when the nulling finishes, unlike the
// search.
void AcModuleEmulator::FinishTargetPhase(std::uint64_t epoch) {
  Locked([&](ObjectDictionary& d) {
    if (epoch != nullingEpoch_) return;
    d.SetUnsigned(kTrim, 3, nullingFault_ ? kNullingFailed : kNullingFinished);
  });
}

void AcModuleEmulator::SetNullingFault(bool on) {
  Locked([&](ObjectDictionary&) { nullingFault_ = on; });
}

void AcModuleEmulator::SetStuckNullingStatus(std::optional<std::uint8_t> status) {
  Locked([&](ObjectDictionary&) { stuckNullingStatus_ = status; });
}

// Ratio and phase are reported even while the trim is off.
AcModuleEmulator::Trim AcModuleEmulator::TrimInUse() {
  return Locked([this](ObjectDictionary& d) {
    return Trim{d.Real32(kTrim, 1), d.Real32(kTrim, 2), trimOn_};
  });
}

std::uint8_t AcModuleEmulator::NullingStatusNow() {
  return Locked([this](ObjectDictionary& d) {
    // The stuck value takes precedence, matching the bus read hook on 0x6011 sub 3.
    return stuckNullingStatus_ ? *stuckNullingStatus_ : static_cast<std::uint8_t>(d.Unsigned(kTrim, 3));
  });
}

}  // namespace sorbex::sim::modules
