#pragma once
// A captured pass turned into scan points: the lock-in's results (magnitude and phase, at each
// result) placed at the motor's mean position over the result's window, which ends at the result
// and spans the mean interval between results. The motor's samples follow its vibration during a DC
// scan; a single sample would place the point anywhere within the vibration's amplitude, the mean
// places it at the centre. Pure.
#include <string>
#include <vector>

#include "ac/SorbexModule.h"
#include "bus/TMotor.h"
#include "locate/ScanPoint.h"

namespace sorbex::locate {

inline constexpr std::size_t kMinMotorSamples = 2;

struct CapturedPass {
  bool ok = false;            // false: too few motor samples to place the points
  std::vector<ScanPoint> points;
  double shiftSeconds = 0;    // half the mean interval between results: the window's middle
};

// The motor samples kept for interpolation: a sample is kept once it lies more than 0.85 of the mean
// interval after the original time of the place it is copied to, so bursts of samples close in time
// are thinned.
std::vector<bus::MotorCaptureSample> ThinMotorSamples(std::vector<bus::MotorCaptureSample> samples);

// The motor's position word (metres, a 32-bit real) in millimetres.
double MotorSamplePositionMm(const bus::MotorCaptureSample& sample);

CapturedPass ConvertCapture(const std::vector<bus::MotorCaptureSample>& motor,
                            const std::vector<ac::AcCaptureSample>& channel1,
                            const std::vector<ac::AcCaptureSample>& channel2, bool dcScan);

}  // namespace sorbex::locate
