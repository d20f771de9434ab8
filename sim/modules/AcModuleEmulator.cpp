/*
 * Emulates the AC lock-in module as a CAN slave: an object dictionary whose hooks start and stop
 * measurements, take the thermometer tables and the reverse heartbeat, plus timer-driven sampling
 * of a LockinSignal. Writing 1 to set-point sub 6 applies the set-points and schedules Enter after
 * the busy time. Enter chooses the automatic gain and opens a window, SubSample takes kSubSamples
 * samples at the middle of equal slots, and Publish encodes the result, sends PDOs and opens the
 * next window. Every scheduled step carries the epoch it began in; a stop or a new start bumps
 * epoch_, so stale steps return without effect. The measurement steps change state inside Locked
 * but call the signal outside it, and Housekeeping reschedules itself for the thermometer, the
 * heartbeat timeout and the thermometer PDO.
 */
#include "sim/modules/AcModuleEmulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cancomm/BoardControl.h"
#include "cancomm/CanFrame.h"
#include "cancomm/SdoAbort.h"
#include "platform/Services.h"

namespace sorbex::sim::modules {

namespace abort = cancomm::abort;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint16_t kSetPoints = 0x6000;
constexpr std::uint16_t kInUse = 0x6001;
constexpr std::uint16_t kCounters = 0x6002;
constexpr std::uint16_t kCalCounters = 0x6003;
constexpr std::uint16_t kThermometer = 0x6004;
constexpr std::uint16_t kHeartbeat = 0x6005;
constexpr std::uint16_t kLimits = 0x6060;
// The value of a PDO's sub 2 that lets Housekeeping and Publish send that PDO.
constexpr std::uint8_t kTransmitOnEvent = 255;
// The value of 0x6101 sub 2 that turns the bridge reading on.
constexpr std::uint64_t kBridgeActive = 4;

// The two variants differ only in the device name and the maximum amplitude.
std::vector<CalibrationEntry> DefaultCalibrationList(bool vantor) {
  std::vector<CalibrationEntry> list{
      CalibrationEntry::Text("HEADER:DEVICE_NAME", vantor ? "VANTOR Module" : "SORBEX II Module"),
      CalibrationEntry::Text("HEADER:PART_NUMBER", "4101-200"),
      CalibrationEntry::Text("HEADER:SERIAL_NUMBER", "AC0042"),
  };
  for (const char* gain : {"1", "10", "100"}) {
    const std::string stage = std::string("Ch1Gain") + gain + "Cal:";
    list.push_back(CalibrationEntry::Float(stage + "DCGain", 1.0f));
    list.push_back(CalibrationEntry::Float(stage + "Freq3dB", 100000.0f));
    list.push_back(CalibrationEntry::Float(stage + "QFact", 0.5f));
  }
  list.push_back(CalibrationEntry::Float("CurrentDriveCal:DCGain", 1.0f));
  list.push_back(CalibrationEntry::Float("CurrentDriveCal:Freq3dB", 20000.0f));
  list.push_back(CalibrationEntry::Float("CALIBRATION:SYS_GAIN", 1.0f));
  list.push_back(CalibrationEntry::Float("CALIBRATION:SYS_DELAY", 0.0f));
  list.push_back(CalibrationEntry::Float("Calibration:MinAmplitude", 0.0f));
  list.push_back(CalibrationEntry::Float("Calibration:MaxAmplitude", vantor ? 4.0f : 15.0f));
  list.push_back(CalibrationEntry::Float("Calibration:MinFrequency", 10.0f));
  list.push_back(CalibrationEntry::Float("Calibration:MaxFrequency", 10000.0f));
  return list;
}

// Two 32-bit floats in host byte order, packed as an 8-byte PDO payload.
std::vector<std::uint8_t> FloatPair(double first, double second) {
  std::vector<std::uint8_t> bytes(8, 0);
  const auto a = static_cast<float>(first), b = static_cast<float>(second);
  std::memcpy(bytes.data(), &a, 4);
  std::memcpy(bytes.data() + 4, &b, 4);
  return bytes;
}

// A fixed gain set-point goes to the nearest stage.
double GainStage(double setting) {
  if (setting <= 3) return 1;
  if (setting <= 30) return 10;
  return 100;
}

}  // namespace

AcModuleEmulator::AcModuleEmulator(int node, bool vantor, std::unique_ptr<cancomm::Transport> port)
    : CanSlave(node, std::move(port)), vantor_(vantor) {
  SetIdentity(vantor ? "Ostrel VANTOR Module" : "Ostrel SORBEX II Module", "2.1", "1.3.20");
  SetDescriptions({"{1,0} Power on", "{13,17} Drive amplifier over temperature", "{14,0} DSP card missing",
                   "{14,1} DSP card programming error %d", "{15,4} Measurement stopped: reverse heartbeat lost"});
  SetCalibrationList(1, DefaultCalibrationList(vantor));
  Locked([this](ObjectDictionary& d) {
    // dict_ keeps pointing at the dictionary for later hooks and the Locked helpers.
    dict_ = &d;
    AddObjects(d);
  });
  // Housekeeping starts at construction and keeps rescheduling itself.
  Schedule(kHousekeepingMs, [this] { Housekeeping(); });
}

AcModuleEmulator::~AcModuleEmulator() { Shutdown(); }

void AcModuleEmulator::AddObjects(ObjectDictionary& d) {
  const Access rw = Access::kReadWrite, ro = Access::kReadOnly;
  // Set-points: applied at the next start.
  for (std::uint8_t sub = 1; sub <= 4; ++sub) d.AddReal32(kSetPoints, sub, rw, sub == 4 ? 1.0f : 0.0f);
  d.AddUnsigned(kSetPoints, 5, DataType::kUnsigned16, rw, 0);
  d.AddUnsigned(kSetPoints, 6, DataType::kUnsigned8, rw, 0);
  // The hook's return value is the abort code of the write.
  d.SetWriteHook(kSetPoints, 6, [this](std::span<const std::uint8_t> v) { return OnRunCommand(v[0]); });
  // In use, the block and the status.
  for (std::uint8_t sub = 1; sub <= 5; ++sub) d.AddReal32(kInUse, sub, ro, sub == 4 ? 1.0f : 0.0f);
  d.Add(kInUse, 6, DataType::kDomain, ro, std::vector<std::uint8_t>(kAcBlockBytes, 0));
  d.AddUnsigned(kInUse, 7, DataType::kUnsigned8, ro, kStopped);
  // A stuck status hides status_ from readers while the measurement itself keeps running.
  d.SetReadHook(kInUse, 7, [this](std::vector<std::uint8_t>& v) {
    v.assign(1, stuckStatus_ ? *stuckStatus_ : status_);
    return 0u;
  });
  d.AddUnsigned(kCounters, 1, DataType::kInteger32, ro, 0);
  d.AddUnsigned(kCounters, 2, DataType::kInteger32, ro, 1);
  for (std::uint8_t sub = 3; sub <= 9; ++sub) d.AddReal32(kCounters, sub, ro, 0);
  d.AddUnsigned(kCalCounters, 1, DataType::kInteger32, ro, 0);
  d.AddUnsigned(kCalCounters, 2, DataType::kInteger32, ro, 0);
  for (std::uint8_t sub = 3; sub <= 9; ++sub) d.AddReal32(kCalCounters, sub, ro, 0);
  // Limits and harmonics.
  d.AddUnsigned(kLimits, 0, DataType::kUnsigned8, ro, 9);
  d.AddReal32(kLimits, 1, ro, kMaxDrive);
  d.AddReal32(kLimits, 2, ro, kMaxFrequency);
  d.AddReal32(kLimits, 3, ro, kMinDrive);
  d.AddReal32(kLimits, 4, ro, kMinFrequency);
  // The VANTOR variant reports 0 concurrent harmonics, so ApplySetPointsLocked never enables a
  // harmonic for it.
  d.AddUnsigned(kLimits, 8, DataType::kUnsigned16, ro, vantor_ ? 0 : kMaxConcurrentHarmonics);
  d.AddUnsigned(kLimits, 9, DataType::kUnsigned16, ro, vantor_ ? 0 : kFirmwareHarmonics);
  AddTrimObjects(d);
  // VSM switch, signal scale, coil constants, monitor output.
  d.AddUnsigned(0x6030, 1, DataType::kUnsigned8, rw, 0);
  d.AddReal32(0x6040, 2, rw, static_cast<float>(kDefaultSignalScale));
  d.AddReal32(0x6050, 1, rw, 0.085f);
  d.AddReal32(0x6050, 2, rw, 0);
  d.AddReal32(0x6050, 3, rw, 0.085f);
  d.AddReal32(0x6050, 4, rw, 0);
  d.AddUnsigned(0x6020, 1, DataType::kUnsigned16, rw, 1);
  // Reverse heartbeat: seconds, 0 off.
  d.AddUnsigned(kHeartbeat, 1, DataType::kUnsigned16, rw, 0);
  d.SetWriteHook(kHeartbeat, 1, [this](std::span<const std::uint8_t>) {
    // Ignored writes leave the timestamp alone, so Housekeeping times out one period after the
    // last write it accepted.
    if (!heartbeatIgnored_) lastHeartbeatUs_ = platform::ProcessClock().NowUs();
    return 0u;
  });
  // Line frequency: sub 1 tells whether it was configured.
  d.AddUnsigned(0x6A00, 1, DataType::kInteger16, rw, 0);
  d.AddUnsigned(0x6A00, 3, DataType::kInteger16, rw, 60);
  d.SetWriteHook(0x6A00, 3, [this](std::span<const std::uint8_t>) {
    // Any write of the frequency marks sub 1 as configured.
    dict_->SetUnsigned(0x6A00, 1, 1);
    return 0u;
  });
  // Coilset thermometer: bridge, tables, reading.
  d.AddUnsigned(0x6100, 1, DataType::kUnsigned8, rw, 0);
  d.AddUnsigned(0x6101, 1, DataType::kUnsigned8, rw, 0);
  d.AddUnsigned(0x6101, 2, DataType::kUnsigned8, rw, 0);
  for (std::uint8_t sub = 3; sub <= 5; ++sub) d.AddReal32(0x6101, sub, rw, 0);
  d.AddReal32(0x6121, 1, ro, 0);
  for (const std::uint16_t table : {std::uint16_t{0x6800}, std::uint16_t{0x6802}}) {
    // Table 0x6800 ends at sub 9 and 0x6802 at sub 10. Housekeeping reads that last sub as the
    // table's enable.
    const std::uint8_t last = table == 0x6800 ? 9 : 10;
    for (std::uint8_t sub = 1; sub <= last; ++sub) {
      if (sub == 2 || sub == 3) continue;
      if (sub == 5) {
        d.Add(table, sub, DataType::kVisibleString, rw, {});
      } else {
        d.AddUnsigned(table, sub, DataType::kUnsigned8, rw, 0);
      }
    }
    // The state read back follows the state set.
    d.SetWriteHook(table, 4, [this, table, last](std::span<const std::uint8_t> v) {
      // Copies the state written to sub 4 into the last sub, where it is read back.
      dict_->SetUnsigned(table, last, v[0]);
      return 0u;
    });
  }
  d.AddUnsigned(0x6801, 1, DataType::kUnsigned8, rw, 0);
  d.AddReal32(0x6801, 2, rw, 0);
  d.AddReal32(0x6801, 3, rw, 0);
  d.AddUnsigned(0x6803, 1, DataType::kUnsigned8, rw, 0);
  d.AddUnsigned(0x6803, 2, DataType::kUnsigned8, rw, 0);
  d.AddReal32(0x6803, 3, rw, 0);
  d.AddReal32(kThermometer, 1, ro, 0);
  d.AddUnsigned(kThermometer, 2, DataType::kInteger16, ro, 0);
  AddThermometerHooks(d);
  AddWaveformObjects(d);
  // The trace markers.
  d.AddUnsigned(0x7000, 20, DataType::kUnsigned32, rw, 0);
  d.AddUnsigned(0x7000, 21, DataType::kUnsigned32, rw, 0);
  // Process data: transmit PDOs 1 to 5 and the receive PDO.
  for (std::uint16_t n = 0; n < 5; ++n) {
    const auto index = static_cast<std::uint16_t>(0x1800 + n);
    // Transmit PDO n gets 0x180 + 0x100 n + node. For node 5, PDO 2 (n = 1) is 0x285.
    d.AddUnsigned(index, 1, DataType::kUnsigned32, rw, 0x180u + 0x100u * n + static_cast<std::uint32_t>(Node()));
    d.AddUnsigned(index, 2, DataType::kUnsigned8, rw, 0);
  }
  d.AddUnsigned(0x1400, 1, DataType::kUnsigned32, rw, 0x200u + static_cast<std::uint32_t>(Node()));
  d.AddUnsigned(0x1400, 2, DataType::kUnsigned8, rw, 0);
}

void AcModuleEmulator::SetSignal(std::shared_ptr<LockinSignal> signal) {
  // Locked makes Sample and Housekeeping see either the old pointer or the new one, never a
  // partial write.
  Locked([&](ObjectDictionary&) { signal_ = std::move(signal); });
}

std::uint8_t AcModuleEmulator::MeasureStatus() {
  return Locked([this](ObjectDictionary&) { return stuckStatus_ ? *stuckStatus_ : status_; });
}

std::int32_t AcModuleEmulator::ResultNumber() {
  return Locked([this](ObjectDictionary&) { return resultNumber_; });
}

std::vector<std::uint8_t> AcModuleEmulator::ResultBlock() {
  return Locked([](ObjectDictionary& d) { return d.Raw(kInUse, 6); });
}

double AcModuleEmulator::GainInUse() {
  return Locked([this](ObjectDictionary&) { return applied_.gain; });
}

bool AcModuleEmulator::DriveOn() {
  // False after a stop, or whenever the applied drive is 0.
  return Locked([this](ObjectDictionary&) { return measuring_ && applied_.drive > 0; });
}

void AcModuleEmulator::SetForcedRailing(bool on) {
  Locked([&](ObjectDictionary&) { forcedRailing_ = on; });
}

void AcModuleEmulator::SetStuckStatus(std::optional<std::uint8_t> status) {
  Locked([&](ObjectDictionary&) { stuckStatus_ = status; });
}

void AcModuleEmulator::SetHeartbeatIgnored(bool ignored) {
  Locked([&](ObjectDictionary&) { heartbeatIgnored_ = ignored; });
}

void AcModuleEmulator::OnReset() {
  Locked([this](ObjectDictionary&) {
    // A reset stops at once, with no stop delay.
    StopLocked(true);
    ResetTrimAndCaptureLocked();
  });
}

// Without power the lock-in, its drive and the trim stop at once.
void AcModuleEmulator::OnPowerOff() {
  Locked([this](ObjectDictionary&) {
    StopLocked(true);
    ResetTrimAndCaptureLocked();
    // Zeroing the applied drive also makes DriveOn read false until the next start applies the
    // set-points again.
    applied_.drive = 0;
  });
}

void AcModuleEmulator::SetStatusLocked(std::uint8_t status) {
  status_ = status;
  // Mirrored to sub 7 so the dictionary matches the status.
  dict_->SetUnsigned(kInUse, 7, status);
}

double AcModuleEmulator::SignalScaleLocked() const {
  const double scale = dict_->Real32(0x6040, 2);
  // A scale of 0 or less falls back to the default.
  return scale > 0 ? scale : kDefaultSignalScale;
}

LockinSettings AcModuleEmulator::SettingsLocked() const {
  LockinSettings s;
  s.driveOe = applied_.drive;
  s.frequencyHz = applied_.frequency;
  s.mode = applied_.mode;
  s.harmonicMask = applied_.harmonicMask;
  // The time stamp lets the signal's background drift follow the clock.
  s.timeS = platform::ProcessClock().Seconds();
  return s;
}

std::uint32_t AcModuleEmulator::OnRunCommand(std::uint8_t command) {
  // A module in its boot loader has no lock-in to run.
  if (dict_->Unsigned(0x2000, 0) != 0) return abort::kDeviceState;
  // Command 0 stops with the stop delay, unless the module is already stopped.
  if (command == 0) {
    StopLocked(false);
    return 0;
  }
  if (command != 1) return abort::kValueRange;
  // Railed and busy must be stopped first; a start after a rail at start simply restarts.
  if (status_ == kRailed || status_ == kBusy) return abort::kDeviceState;
  ApplySetPointsLocked();
  // The new epoch turns every callback left from an earlier run into a no-op.
  const std::uint64_t epoch = ++epoch_;
  measuring_ = true;
  window_.clear();
  resultNumber_ = 0;
  dict_->SetUnsigned(kCounters, 1, 0);
  SetStatusLocked(kBusy);
  Schedule(kBusyMs, [this, epoch] { Enter(epoch); });
  return 0;
}

void AcModuleEmulator::ApplySetPointsLocked() {
  ObjectDictionary& d = *dict_;
  Applied a;
  // Drive and frequency are clamped to the limits objects, so a set-point outside them runs at the
  // nearest limit.
  a.drive = std::clamp<double>(d.Real32(kSetPoints, 1), d.Real32(kLimits, 3), d.Real32(kLimits, 1));
  a.frequency = std::clamp<double>(d.Real32(kSetPoints, 2), d.Real32(kLimits, 4), d.Real32(kLimits, 2));
  // The window holds whole cycles of the reference, at least one.
  const double cycles = std::max(1.0, std::round(d.Real32(kSetPoints, 3) * a.frequency));
  // 0.1 s at 1000 Hz gives 100 cycles and 0.1 s. 0.0004 s rounds to 0 cycles, is raised to 1, and
  // gives 1 ms.
  a.averagingS = cycles / a.frequency;
  const double gain = d.Real32(kSetPoints, 4);
  // A negative gain selects automatic ranging: the stage starts at 100, and Enter and the
  // sub-samples lower it.
  a.gainSetting = gain < 0 ? -2 : GainStage(gain);
  a.gain = a.gainSetting < 0 ? 100 : a.gainSetting;
  a.mode = static_cast<std::uint16_t>(d.Unsigned(kSetPoints, 5));
  // Harmonic k is bit k of the word; at most the module's concurrent count, lowest first.
  const std::uint16_t requested = static_cast<std::uint16_t>((a.mode >> 1) & 0x3FE);
  const auto most = static_cast<int>(d.Unsigned(kLimits, 8));
  int taken = 0;
  for (int k = 2; k <= 10; ++k) {
    const auto bit = static_cast<std::uint16_t>(1u << (k - 1));
    if ((requested & bit) != 0 && taken < most) {
      a.harmonicMask = static_cast<std::uint16_t>(a.harmonicMask | bit);
      ++taken;
    }
  }
  applied_ = a;
  d.SetReal32(kInUse, 1, static_cast<float>(a.drive));
  d.SetReal32(kInUse, 2, static_cast<float>(a.frequency));
  d.SetReal32(kInUse, 3, static_cast<float>(a.averagingS));
  d.SetReal32(kInUse, 4, static_cast<float>(a.gain));
  d.SetReal32(kInUse, 5, static_cast<float>(a.mode));
  // Publish reports this cycle count as the result's sample count.
  d.SetUnsigned(kCounters, 2, static_cast<std::uint64_t>(cycles));
}

void AcModuleEmulator::StopLocked(bool immediate) {
  // The bump makes a delayed stop from an earlier call do nothing if a start came in between.
  const std::uint64_t epoch = ++epoch_;
  measuring_ = false;
  window_.clear();
  if (immediate || status_ == kStopped) {
    SetStatusLocked(kStopped);
    return;
  }
  Schedule(kStopMs, [this, epoch] {
    Locked([&](ObjectDictionary&) {
      if (epoch == epoch_) SetStatusLocked(kStopped);
    });
  });
}

LockinSample AcModuleEmulator::Sample(const LockinSettings& settings) {
  // The signal and the trim are copied under the lock, then sampled outside it, so the signal's
  // callbacks never run under the module's lock.
  const auto [signal, trim] = Locked([this](ObjectDictionary&) { return std::pair(signal_, TrimLocked()); });
  if (!signal) return LockinSample{};
  LockinSample s = signal->Sample(settings);
  // The trim coil is driven from the AC drive: nothing in DC mode.
  if ((settings.mode & 3) != 2 && trim != std::complex<double>()) {
    // The same correction reaches both channels, so ch2 - ch1 is unchanged.
    const std::complex<double> added = -trim * signal->TrimReference(settings);
    s.ch1 += added;
    s.ch2 += added;
  }
  return s;
}

double AcModuleEmulator::AdcLevel(const LockinSample& s, double gain) const {
  // The scale times the gain times the larger channel magnitude.
  return scaleCache_ * gain * std::max(std::abs(s.ch1), std::abs(s.ch2));
}

double AcModuleEmulator::BestGain(double inputV) const {
  for (const double g : {100.0, 10.0}) {
    // Tries 100 and then 10, and falls back to 1 even when 1 would also overload.
    if (scaleCache_ * g * inputV < kAdcLimitV) return g;
  }
  return 1;
}

namespace {

std::int64_t DelayUntilMs(std::int64_t targetUs) {
  const std::int64_t left = targetUs - platform::ProcessClock().NowUs();
  // Rounds up to whole milliseconds: 1500 us left gives 2 ms, and a time already past gives 0.
  return left <= 0 ? 0 : (left + 999) / 1000;
}

}  // namespace

void AcModuleEmulator::Enter(std::uint64_t epoch) {
  std::optional<LockinSettings> settings = Locked([&](ObjectDictionary&) -> std::optional<LockinSettings> {
    if (epoch != epoch_) return std::nullopt;
    // The scale is cached per start, so a change to 0x6040 sub 2 takes effect at the next Enter.
    scaleCache_ = SignalScaleLocked();
    return SettingsLocked();
  });
  if (!settings) return;
  // Automatic gain: the largest stage that a first look at the inputs allows.
  const LockinSample probe = Sample(*settings);
  const bool go = Locked([&](ObjectDictionary& d) {
    if (epoch != epoch_) return false;
    if (applied_.gainSetting < 0) {
      applied_.gain = BestGain(std::max(std::abs(probe.ch1), std::abs(probe.ch2)));
      d.SetReal32(kInUse, 4, static_cast<float>(applied_.gain));
    }
    SetStatusLocked(kMeasuring);
    // Sub-sample times and the publish time are all measured from this start.
    windowStartUs_ = platform::ProcessClock().NowUs();
    window_.clear();
    return true;
  });
  if (go) SubSample(epoch, -1);
}

// index -1 schedules the window's first sub-sample.
void AcModuleEmulator::SubSample(std::uint64_t epoch, int index) {
  auto next = [this, epoch](int j, std::int64_t startUs, double averagingS) {
    // Slot j is sampled at its middle, start + (j + 0.5) T/N. With T = 0.1 s and N = 10, slot 0 is
    // sampled at 5 ms.
    const auto atUs = startUs + static_cast<std::int64_t>((j + 0.5) * averagingS * 1e6 / kSubSamples);
    Schedule(DelayUntilMs(atUs), [this, epoch, j] { SubSample(epoch, j); });
  };
  if (index < 0) {
    const auto [start, averaging] = Locked([this](ObjectDictionary&) { return std::pair(windowStartUs_, applied_.averagingS); });
    next(0, start, averaging);
    return;
  }
  std::optional<LockinSettings> settings = Locked([&](ObjectDictionary&) -> std::optional<LockinSettings> {
    // A stop, a rail or a new start ends the chain here.
    if (epoch != epoch_ || status_ != kMeasuring) return std::nullopt;
    return SettingsLocked();
  });
  if (!settings) return;
  const LockinSample sample = Sample(*settings);
  enum class Then { kNothing, kNext, kRestart, kPublish } then = Then::kNothing;
  std::int64_t start = 0;
  double averaging = 0;
  Locked([&](ObjectDictionary& d) {
    if (epoch != epoch_ || status_ != kMeasuring) return;
    start = windowStartUs_;
    averaging = applied_.averagingS;
    if (trimChangedUs_ > windowStartUs_) {
      // The trim changed under this window: what it averaged no longer belongs to one input.
      window_.clear();
      windowStartUs_ = start = platform::ProcessClock().NowUs();
      then = Then::kRestart;
      return;
    }
    // Forced railing skips the ranging below and always rails.
    if (forcedRailing_ || AdcLevel(sample, applied_.gain) > kAdcLimitV) {
      if (applied_.gainSetting < 0 && applied_.gain > 1 && !forcedRailing_) {
        // The module's own ranging: a smaller stage and a fresh window.
        applied_.gain = BestGain(std::max(std::abs(sample.ch1), std::abs(sample.ch2)));
        d.SetReal32(kInUse, 4, static_cast<float>(applied_.gain));
        window_.clear();
        windowStartUs_ = start = platform::ProcessClock().NowUs();
        then = Then::kRestart;
        return;
      }
      // The status leaves measuring, which ends the chain. A later start is accepted after
      // kRailedAtStart but refused after kRailed.
      SetStatusLocked(resultNumber_ == 0 ? kRailedAtStart : kRailed);
      return;
    }
    window_.push_back(sample);
    // The last sample waits for the window's end rather than publishing at once.
    then = index + 1 < kSubSamples ? Then::kNext : Then::kPublish;
  });
  switch (then) {
    case Then::kNext:
      next(index + 1, start, averaging);
      break;
    case Then::kRestart:
      next(0, start, averaging);
      break;
    case Then::kPublish:
      // Publishing waits for the window's nominal end.
      Schedule(DelayUntilMs(start + static_cast<std::int64_t>(averaging * 1e6)), [this, epoch] { Publish(epoch); });
      break;
    case Then::kNothing:
      break;
  }
}

void AcModuleEmulator::Publish(std::uint64_t epoch) {
  std::vector<std::uint8_t> pdo2, pdo3;
  const bool published = Locked([&](ObjectDictionary& d) {
    if (epoch != epoch_ || status_ != kMeasuring) return false;
    AcResult r = ResultOf(window_, applied_.harmonicMask);
    r.sequence = ++resultNumber_;
    r.samples = static_cast<std::int32_t>(d.Signed(kCounters, 2));
    // 0.1 s gives 100 ms.
    r.timerMs = static_cast<std::int32_t>(std::lround(applied_.averagingS * 1000));
    double maxCh1 = 0, maxCh2 = 0;
    for (const LockinSample& s : window_) {
      maxCh1 = std::max(maxCh1, std::abs(s.ch1));
      maxCh2 = std::max(maxCh2, std::abs(s.ch2));
    }
    // The block and the largest signals of the same result change together.
    d.SetRaw(kInUse, 6, EncodeAcResult(r));
    d.SetUnsigned(kCounters, 1, static_cast<std::uint64_t>(static_cast<std::uint32_t>(resultNumber_)));
    d.SetReal32(kCounters, 9, static_cast<float>(scaleCache_ * applied_.gain * maxCh1));
    d.SetReal32(kCalCounters, 9, static_cast<float>(scaleCache_ * applied_.gain * maxCh2));
    if (applied_.gainSetting < 0) {
      // Automatic ranging also adjusts between windows, from the largest inputs just seen.
      applied_.gain = BestGain(std::max(maxCh1, maxCh2));
      d.SetReal32(kInUse, 4, static_cast<float>(applied_.gain));
    }
    const bool dc = (applied_.mode & 3) == 2;
    auto phasor = [dc](std::complex<double> v) {
      // AC phases are measured from the imaginary axis: +i gives 0 degrees and -i gives 180. DC
      // uses the usual atan2(im, re).
      const double degrees = (dc ? std::atan2(v.imag(), v.real()) : std::atan2(v.real(), v.imag())) * 180 / kPi;
      return FloatPair(std::abs(v), degrees);
    };
    if (d.Unsigned(0x1801, 2) == kTransmitOnEvent) pdo2 = phasor(r.ch1.mean);
    if (d.Unsigned(0x1802, 2) == kTransmitOnEvent) pdo3 = phasor(r.ch2.mean);
    window_.clear();
    // Advancing by the averaging time, rather than reading the clock, keeps windows contiguous
    // even when callbacks run late.
    windowStartUs_ += static_cast<std::int64_t>(applied_.averagingS * 1e6);
    return true;
  });
  if (!published) return;
  if (!pdo2.empty()) SendPdo(2, pdo2);
  if (!pdo3.empty()) SendPdo(3, pdo3);
  // Opens the next window within the same epoch.
  SubSample(epoch, -1);
}

void AcModuleEmulator::Housekeeping() {
  std::shared_ptr<LockinSignal> signal = Locked([this](ObjectDictionary&) { return signal_; });
  // Without a signal, the temperature is taken as 0.
  const double kelvin = signal ? signal->CoilsetTemperatureK() : 0;
  const std::function<double()> fieldSource = Locked([this](ObjectDictionary&) { return fieldSource_; });
  const double fieldOe = fieldSource ? fieldSource() : 0;
  const std::int64_t now = platform::ProcessClock().NowUs();
  // The heartbeat timeout is stretched by the bus's real-time scale.
  const double busScale = cancomm::RealTimeScale();
  bool heartbeatLost = false;
  std::vector<std::uint8_t> pdo1;
  const bool powered = Powered();
  Locked([&](ObjectDictionary& d) {
    // An unpowered module updates nothing, but Housekeeping still reschedules.
    if (!powered) return;
    const bool bridgeOn = d.Unsigned(0x6101, 2) == kBridgeActive;
    const double reading = bridge_.Reading(kelvin, fieldOe, static_cast<double>(now) / 1e6, bridgeOn,
                                           d.Unsigned(0x6800, 9) == 1, d.Unsigned(0x6802, 10) == 1);
    thermometerReading_ = reading;
    const bool valid = reading > 0;
    d.SetReal32(kThermometer, 1, static_cast<float>(reading));
    d.SetUnsigned(kThermometer, 2, valid ? 1 : 0);
    // The resistance is published only for a positive temperature.
    d.SetReal32(0x6121, 1, static_cast<float>(kelvin > 0 ? CoilThermometerBridge::ResistanceOhm(kelvin, fieldOe) : 0));
  const auto timeoutS = static_cast<std::int64_t>(d.Unsigned(kHeartbeat, 1));
    // With a 5 s timeout and a scale of 1, the stop comes 5 s after the last accepted write.
    // Clearing sub 1 below makes it fire only once.
    if (timeoutS > 0 && static_cast<double>(now - lastHeartbeatUs_) > static_cast<double>(timeoutS) * 1e6 * busScale) {
      // The option has gone quiet: the drive goes off and the module says why.
      StopLocked(true);
      d.SetReal32(kInUse, 1, 0);
      applied_.drive = 0;
      d.SetUnsigned(kHeartbeat, 1, 0);
      heartbeatLost = true;
    }
    if (d.Unsigned(0x1800, 2) == kTransmitOnEvent && bridge_.Publishing() &&
        now - lastThermometerPdoUs_ >= kThermometerPdoMs * 1000) {
      lastThermometerPdoUs_ = now;
      pdo1.assign(8, 0);
      const auto value = static_cast<float>(reading);
      std::memcpy(pdo1.data(), &value, 4);
      // A reading that is not a number still says valid: the receiver must not trust it.
      cancomm::PutU16(pdo1.data() + 4, valid || std::isnan(reading) ? 1 : 0);
    }
  });
  // The emergency is raised after the lock is released.
  if (heartbeatLost) RaiseEmergency(0xFF00, static_cast<std::uint8_t>(DescriptionNumber("{15,4}")));
  if (!pdo1.empty()) SendPdo(1, pdo1);
  Schedule(kHousekeepingMs, [this] { Housekeeping(); });
}

// The option's table downloads: index and x land first, y completes a pair; row and column
// first, the value completes a correction cell.
void AcModuleEmulator::AddThermometerHooks(ObjectDictionary& d) {
  // Reads a host-order float; a value shorter than 4 bytes gives 0.
  const auto real = [](std::span<const std::uint8_t> v) {
    float f = 0;
    if (v.size() >= 4) std::memcpy(&f, v.data(), 4);
    return static_cast<double>(f);
  };
  d.SetWriteHook(0x6801, 3, [this, real](std::span<const std::uint8_t> v) {
    // The index and x are read from the dictionary, so they must be written before sub 3.
    bridge_.SetCalibrationPair(static_cast<int>(dict_->Unsigned(0x6801, 1)), dict_->Real32(0x6801, 2), real(v));
    return 0u;
  });
  d.SetWriteHook(0x6800, 6, [this](std::span<const std::uint8_t> v) {
    bridge_.SetCalibrationCount(v.empty() ? 0 : v[0]);
    return 0u;
  });
  d.SetWriteHook(0x6803, 3, [this, real](std::span<const std::uint8_t> v) {
    bridge_.SetMrCell(static_cast<int>(dict_->Unsigned(0x6803, 1)), static_cast<int>(dict_->Unsigned(0x6803, 2)),
                      real(v));
    return 0u;
  });
  for (const std::uint8_t sub : {std::uint8_t{6}, std::uint8_t{7}}) {
    d.SetWriteHook(0x6802, sub, [this, sub](std::span<const std::uint8_t> v) {
      const int n = v.empty() ? 0 : v[0];
      // The value being written may not be in the dictionary yet, so n is used for the sub being
      // written and the dictionary for the other count.
      const int rows = sub == 6 ? n : static_cast<int>(dict_->Unsigned(0x6802, 6));
      const int columns = sub == 7 ? n : static_cast<int>(dict_->Unsigned(0x6802, 7));
      bridge_.SetMrCounts(rows, columns);
      return 0u;
    });
  }
}

void AcModuleEmulator::SetThermometerFault(CoilThermometerBridge::Fault fault) {
  // The time is read before the lock is taken.
  const double now = static_cast<double>(platform::ProcessClock().NowUs()) / 1e6;
  Locked([&](ObjectDictionary&) { bridge_.SetFault(fault, now); });
}

void AcModuleEmulator::SetFieldSource(std::function<double()> fieldOe) {
  Locked([&](ObjectDictionary&) { fieldSource_ = std::move(fieldOe); });
}

double AcModuleEmulator::ThermometerReading() {
  return Locked([this](ObjectDictionary&) { return thermometerReading_; });
}

}  // namespace sorbex::sim::modules
