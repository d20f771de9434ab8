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

int TScanSample::Poll(std::stop_token stop) {
  int bits = 0;
  int lastSequence = -1;
  bool railed = false;
  double signR = 0, signI = 0;
  const auto sampleMs = static_cast<std::int64_t>(std::llround(1000 * setup_.sampleSeconds));
  const std::int64_t passEnd = clock_.NowMs() + setup_.limitMs;
  for (;;) {
    const std::int64_t deadline = clock_.NowMs() + sampleMs;
    if (Cancelled(stop)) return bits | kAcquireCancelled;
    double position = 0;
    if (motor_.ReadSDO(bus::motor::kActualPosition, position) != 0) bits |= kAcquireBusError;
    ac::TSorbexDataBlock block;
    ac::TRawMeasureResults raw;
    raw.measureType = setup_.dcScan ? ac::kMeasureTypeDc : ac::kMeasureTypeAc;
    raw.pointType = setup_.dcScan ? 0 : 1;
    raw.drive = setup_.dcScan ? 0 : 5;
    raw.frequency = setup_.dcScan ? 0 : 4000;
    if (module_.ReadResults(block, raw) != 0) {
      bits |= kAcquireBusError;
    } else {
      // Every new result's status: the module holds its last result once it rails.
      if (block.resultSequenceNum != lastSequence) {
        lastSequence = block.resultSequenceNum;
        if (RailedStatus(module_.GetMeasureStatus())) railed = true;
      }
      Phasor v(block.InPhaseVoltage, block.QuadVoltage);
      const Phasor v2(block.InPhaseVoltageCh2, block.QuadVoltageCh2);
      if (railed) {
        activity_.railed = true;
        v = Phasor(Railed(v.real(), signR), Railed(v.imag(), signI));
      }
      if (points_.size() < kMaxPolledPoints) {
        const double seconds = static_cast<double>(clock_.NowMs() - setup_.startMs) / 1000;
        if (!points_.empty() && points_.back().v == v) {
          ScanPoint& last = points_.back();
          last.seconds = 0.5 * (last.seconds + seconds);
          last.positionMm = 0.5 * (last.positionMm + position);
          last.v2 = v2;
        } else {
          ScanPoint p;
          p.seconds = seconds;
          p.positionMm = position;
          p.v = v;
          p.v2 = v2;
          points_.push_back(p);
        }
      }
    }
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
    const std::int64_t wait = setup_.motorSimulated ? kSimulatedPollMs : deadline - clock_.NowMs();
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
