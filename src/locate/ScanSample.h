#pragma once
// The acquisition of one centring pass while the motor travels to the pass's end: polled (position
// and lock-in result read in turn, one point per sample time) or captured (the modules' process data
// recorded by the bus thread until the travel ends).
//
// It runs on the scan's own thread: the scan only waits for the pass, so a thread of its own would
// add a hand-over and nothing else. The stop token ends it at the next poll.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "ac/SorbexModule.h"
#include "bus/TMotor.h"
#include "locate/ScanActivity.h"
#include "locate/ScanPoint.h"
#include "platform/Clock.h"

namespace sorbex::locate {

// The bits of AcquireScan and Execute.
inline constexpr int kAcquireBusError = 1;
inline constexpr int kAcquireCancelled = 2;

inline constexpr std::size_t kMaxPolledPoints = 1024;
inline constexpr std::int64_t kCapturePollMs = 100;
inline constexpr double kRailedVolts = 4.5;

struct ScanSampleSetup {
  bool dcScan = false;
  double target = 0;          // the travel's end, mm
  double sampleSeconds = 0.1; // a polled point's sample time
  std::int64_t startMs = 0;   // the scan's start on the clock
  bool captured = false;
  bool motorSimulated = false;
  // A pass never runs longer than this on the clock (travel plus margin).
  std::int64_t limitMs = 600'000;
};

class TScanSample {
 public:
  TScanSample(const ScanSampleSetup& setup, ac::TSorbexModule& module, bus::TMotor& motor, platform::Clock& clock,
              ScanActivity& activity);

  // The pass: sets the travel's target, then acquires; the bits above. An exception is reported
  // through report and ends the pass as a bus error.
  int Execute(std::stop_token stop, const std::function<void(int level, const std::string& text)>& report);
  // The captured acquisition alone.
  int AcquireScan(std::stop_token stop);

  // Polled points (seconds since the scan's start).
  const std::vector<ScanPoint>& Points() const { return points_; }
  // Captured samples, copied out of the drivers' buffers.
  const std::vector<bus::MotorCaptureSample>& MotorSamples() const { return motorSamples_; }
  const std::vector<ac::AcCaptureSample>& Channel1() const { return channel1_; }
  const std::vector<ac::AcCaptureSample>& Channel2() const { return channel2_; }

 private:
  int Poll(std::stop_token stop);
  bool Sleep(std::int64_t ms, std::stop_token stop);
  int WriteTransmissionTypes(std::uint8_t type);

  ScanSampleSetup setup_;
  ac::TSorbexModule& module_;
  bus::TMotor& motor_;
  platform::Clock& clock_;
  ScanActivity& activity_;
  std::vector<ScanPoint> points_;
  std::vector<bus::MotorCaptureSample> motorSamples_;
  std::vector<ac::AcCaptureSample> channel1_;
  std::vector<ac::AcCaptureSample> channel2_;
};

}  // namespace sorbex::locate
