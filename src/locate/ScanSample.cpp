#include "locate/ScanSample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "ac/RawMeasureResults.h"
#include "bus/BusHooks.h"
#include "bus/MotorDictionary.h"
#include "platform/Services.h"
#include "platform/Waits.h"

namespace sorbex::locate {

namespace {

// 4 railed after a result; 3 railed before the first one. Either way the module holds nothing new.
bool RailedStatus(int status) { return status == 4 || status == 3; }
constexpr std::int64_t kSimulatedPollMs = 10;
constexpr std::int64_t kPollsPerSample = 5;
constexpr std::int64_t kMinPollMs = 10;

// The position at clock time ms, interpolated between the reads around it.
double TrackPosition(const std::vector<std::pair<std::int64_t, double>>& track, double ms) {
  if (track.empty()) return 0;
  if (ms >= static_cast<double>(track.back().first)) return track.back().second;
  // The time asked for lies near the end: search from there.
  for (std::size_t i = track.size() - 1; i > 0; --i) {
    const double t0 = static_cast<double>(track[i - 1].first);
    if (ms >= t0) {
      const double t1 = static_cast<double>(track[i].first);
      const double z0 = track[i - 1].second;
      return t1 > t0 ? z0 + (track[i].second - z0) * (ms - t0) / (t1 - t0) : z0;
    }
  }
  return track.front().second;
}

bool Cancelled(const std::stop_token& stop) {
  return stop.stop_requested() || bus::MotionAbort().load() || platform::Services::Get().activation().Deactivated();
}

// +-4.5 V with the value's sign; a zero keeps the sign last seen.
double Railed(double value, double& lastSign) {
  if (value != 0) lastSign = value > 0 ? 1 : -1;
  return kRailedVolts * lastSign;
}

}  // namespace

TScanSample::TScanSample(const ScanSampleSetup& setup, ac::TSorbexModule& module, bus::TMotor& motor,
                         platform::Clock& clock, ScanActivity& activity)
    : setup_(setup), module_(module), motor_(motor), clock_(clock), activity_(activity) {}

bool TScanSample::Sleep(std::int64_t ms, std::stop_token stop) {
  return platform::SleepUnlessStopped(clock_, std::max<std::int64_t>(ms, 0), stop);
}

int TScanSample::Execute(std::stop_token stop, const std::function<void(int, const std::string&)>& report) {
  int bits = 0;
  try {
    const double stepped = activity_.stepPosition.load();
    const double target = stepped != kNoStepScan ? stepped : setup_.target;
    if (motor_.SendSDO(bus::motor::kTarget, target) != 0) bits |= kAcquireBusError;
    bits |= setup_.captured ? AcquireScan(stop) : Poll(stop);
  } catch (const std::exception& e) {
    if (report) report(2, std::string("Unable to Scan Sample, Exception: ") + e.what());
    bits |= kAcquireBusError;
  }
  activity_.threadRunning = false;
  return bits;
}

// Polls a few times per sample time, so that a new result is seen soon after the module made it;
// the point is placed where the motor was at the middle of the result's window, from the positions
// read at every poll. The last poll before the result bounds when it came, so the estimate is good to
// a fraction of a sample time rather than a whole one.
int TScanSample::Poll(std::stop_token stop) {
  int bits = 0;
  int lastNumber = -1;
  bool railed = false;
  double signR = 0, signI = 0;
  const std::int64_t sampleMs = std::max<std::int64_t>(std::llround(1000 * setup_.sampleSeconds), 1);
  const std::int64_t pollMs = std::clamp<std::int64_t>(sampleMs / kPollsPerSample, kMinPollMs, sampleMs);
  const std::int64_t passEnd = clock_.NowMs() + setup_.limitMs;
  std::vector<std::pair<std::int64_t, double>> track;  // clock ms, position
  std::int64_t previousPollMs = clock_.NowMs();
  for (;;) {
    if (Cancelled(stop)) return bits | kAcquireCancelled;
    const std::int64_t now = clock_.NowMs();
    double position = 0;
    if (motor_.ReadSDO(bus::motor::kActualPosition, position) == 0) {
      track.emplace_back(now, position);
    } else {
      bits |= kAcquireBusError;
    }
    // The status on every poll: a railed module holds its last result and makes no new one.
    const int status = module_.GetMeasureStatus();
    if (RailedStatus(status)) {
      railed = true;
      activity_.railed = true;
    }
    int number = 0;
    if (module_.GetResultNumber(number) != 0) {
      bits |= kAcquireBusError;
    } else if (number != lastNumber && !railed) {
      // The first result seen was made before the pass began.
      const bool fresh = lastNumber >= 0;
      lastNumber = number;
      ac::TSorbexDataBlock block;
      ac::TRawMeasureResults raw;
      raw.measureType = setup_.dcScan ? ac::kMeasureTypeDc : ac::kMeasureTypeAc;
      raw.pointType = setup_.dcScan ? 0 : 1;
      raw.drive = setup_.dcScan ? 0 : 5;
      raw.frequency = setup_.dcScan ? 0 : 4000;
      if (module_.ReadResults(block, raw) != 0) {
        bits |= kAcquireBusError;
      } else if (fresh && points_.size() < kMaxPolledPoints) {
        const double madeMs = 0.5 * static_cast<double>(previousPollMs + now);
        ScanPoint p;
        p.seconds = static_cast<double>(now - setup_.startMs) / 1000;
        p.positionMm = TrackPosition(track, madeMs - 0.5 * static_cast<double>(sampleMs));
        p.v = Phasor(block.InPhaseVoltage, block.QuadVoltage);
        p.v2 = Phasor(block.InPhaseVoltageCh2, block.QuadVoltageCh2);
        points_.push_back(p);
      }
    }
    if (railed && !points_.empty() && std::abs(points_.back().v) < kRailedVolts) {
      // One point at the limit marks where the signal left the readable range.
      ScanPoint p = points_.back();
      p.seconds = static_cast<double>(now - setup_.startMs) / 1000;
      p.positionMm = position;
      p.v = Phasor(Railed(p.v.real(), signR), Railed(p.v.imag(), signI));
      if (points_.size() < kMaxPolledPoints) points_.push_back(p);
    }
    previousPollMs = now;
    int travelling = 0;
    if (motor_.ReadSDO(bus::motor::kTravelStatus, travelling) != 0) bits |= kAcquireBusError;
    bool more = travelling != 0;
    const double step = activity_.stepPosition.load();
    if (step != kNoStepScan) {
      const double next = step + kScanStepMm;
      activity_.stepPosition = next;
      motor_.SendSDO(bus::motor::kTarget, next);
      more = next < setup_.target;
    }
    if (!more) return bits;
    if (clock_.NowMs() > passEnd) return bits | kAcquireBusError;
    const std::int64_t wait = setup_.motorSimulated ? kSimulatedPollMs : now + pollMs - clock_.NowMs();
    if (!Sleep(wait, stop)) return bits | kAcquireCancelled;
  }
}

int TScanSample::WriteTransmissionTypes(std::uint8_t type) {
  const std::array<std::uint8_t, 1> bytes{type};
  int bits = 0;
  for (const std::uint16_t index : {std::uint16_t{0x1801}, std::uint16_t{0x1802}}) {
    if (module_.Link().WriteSDO(module_.nodeId, index, bytes, 2) != 0) bits |= kAcquireBusError;
  }
  if (motor_.Link().WriteSDO(motor_.nodeId, 0x1800, bytes, 2) != 0) bits |= kAcquireBusError;
  return bits;
}

int TScanSample::AcquireScan(std::stop_token stop) {
  module_.Capture.Reset();
  motor_.Capture.Reset();
  int bits = WriteTransmissionTypes(255);
  module_.Capture.capturing = true;
  motor_.Capture.capturing = true;
  const std::int64_t passEnd = clock_.NowMs() + setup_.limitMs;
  for (;;) {
    if (Cancelled(stop) || !Sleep(kCapturePollMs, stop)) {
      bits |= kAcquireCancelled;
      break;
    }
    if (RailedStatus(module_.GetMeasureStatus())) activity_.railed = true;
    int travelling = 0;
    if (motor_.ReadSDO(bus::motor::kTravelStatus, travelling) != 0) {
      bits |= kAcquireBusError;
      break;
    }
    if (travelling == 0) break;
    if (clock_.NowMs() > passEnd) {
      bits |= kAcquireBusError;
      break;
    }
  }
  module_.Capture.capturing = false;
  motor_.Capture.capturing = false;
  bits |= WriteTransmissionTypes(0);
  motorSamples_ = motor_.Capture.pdo1.Copy();
  channel1_ = module_.Capture.pdo2.Copy();
  channel2_ = module_.Capture.pdo3.Copy();
  activity_.threadRunning = false;
  return bits;
}

}  // namespace sorbex::locate
