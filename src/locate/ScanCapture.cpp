/*
 * Turns a pass's raw capture into scan points. ThinMotorSamples thins bursts of motor samples,
 * ToPhasor turns each lock-in result from magnitude and degrees into a complex voltage, and
 * WindowPosition averages the thinned positions over the window that ends at each result. When too
 * few samples fall in the window, PositionAt interpolates linearly instead. The binary searches
 * need the motor samples to be in time order.
 */
#include "locate/ScanCapture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace sorbex::locate {

namespace {

Phasor ToPhasor(const ac::AcCaptureSample& s, bool dcScan) {
  // Degrees become radians. Magnitude 2 at 30 degrees gives (1.732, 1.0) for a DC scan and (1.0,
  // 1.732) for an AC scan.
  const double phase = s.second * std::numbers::pi / 180;
  // The module gives the DC phase from (in-phase, quadrature) and the AC phase the other way round.
  return dcScan ? Phasor(s.first * std::cos(phase), s.first * std::sin(phase))
                : Phasor(s.first * std::sin(phase), s.first * std::cos(phase));
}

double PositionAt(const std::vector<bus::MotorCaptureSample>& kept, double t) {
  // Times outside the samples take the nearest end's position rather than extrapolating.
  if (t <= kept.front().timeStamp) return MotorSamplePositionMm(kept.front());
  if (t >= kept.back().timeStamp) return MotorSamplePositionMm(kept.back());
  // Here t lies strictly between the first and last timestamps, so upper_bound finds a later
  // sample that is not the first, and the sample before it exists.
  const auto after = std::upper_bound(kept.begin(), kept.end(), t,
                                      [](double time, const bus::MotorCaptureSample& s) { return time < s.timeStamp; });
  const auto before = after - 1;
  const double span = after->timeStamp - before->timeStamp;
  const double zb = MotorSamplePositionMm(*before);
  // Two samples with the same timestamp give a zero span; returning the earlier sample's position
  // avoids dividing by zero. Otherwise, samples at 1.0 s (10 mm) and 2.0 s (12 mm) give 10.5 mm at
  // 1.25 s.
  if (!(span > 0)) return zb;
  return zb + (MotorSamplePositionMm(*after) - zb) * (t - before->timeStamp) / span;
}

// The mean position over a result's window, so that a vibration the samples follow averages out;
// the position at the window's middle when fewer than two samples fall in it.
double WindowPosition(const std::vector<bus::MotorCaptureSample>& kept, double from, double to) {
  // The window includes both of its ends.
  const auto first = std::lower_bound(kept.begin(), kept.end(), from,
                                      [](const bus::MotorCaptureSample& s, double time) { return s.timeStamp < time; });
  double sum = 0;
  int count = 0;
  for (auto it = first; it != kept.end() && it->timeStamp <= to; ++it) {
    sum += MotorSamplePositionMm(*it);
    ++count;
  }
  if (count >= 2) return sum / count;
  return PositionAt(kept, 0.5 * (from + to));
}

}  // namespace

double MotorSamplePositionMm(const bus::MotorCaptureSample& sample) {
  // The word is read as a 32-bit float in metres, so 0.0125 becomes 12.5 mm.
  return 1000.0 * static_cast<double>(std::bit_cast<float>(sample.word));
}

std::vector<bus::MotorCaptureSample> ThinMotorSamples(std::vector<bus::MotorCaptureSample> samples) {
  const std::size_t n = samples.size();
  // With fewer than two samples there is no interval to measure, so the result is empty.
  if (n < 2) return {};
  // d is 0.85 of the mean interval: 11 samples over 1 s give a mean of 0.1 s and a d of 0.085 s.
  const double d = 0.85 * (samples.back().timeStamp - samples.front().timeStamp) / static_cast<double>(n - 1);
  // The original timestamps are saved because the loop overwrites samples[w], and the comparison
  // must use the time that slot held before.
  std::vector<double> original(n);
  for (std::size_t i = 0; i < n; ++i) original[i] = samples[i].timeStamp;
  std::size_t w = 0;
  for (std::size_t i = 1; i < n; ++i) {
    // For times 0, 0.1 and 0.2 with d = 0.085, the result holds the samples at 0.1 and 0.2.
    if (samples[i].timeStamp - original[w] > d) samples[w++] = samples[i];
  }
  samples.resize(w);
  return samples;
}

CapturedPass ConvertCapture(const std::vector<bus::MotorCaptureSample>& motor,
                            const std::vector<ac::AcCaptureSample>& channel1,
                            const std::vector<ac::AcCaptureSample>& channel2, bool dcScan) {
  CapturedPass out;
  const std::vector<bus::MotorCaptureSample> kept = ThinMotorSamples(motor);
  // With fewer than two kept samples, ok stays false and no points are made.
  if (kept.size() < kMinMotorSamples) return out;
  out.ok = true;
  const std::size_t n = channel1.size();
  // With no channel-1 results, ok is true but there are no points.
  if (n == 0) return out;
  // 101 results over 10 s give 0.5 × 10 / 101, about 0.0495 s, so each window spans about 0.099 s
  // and ends at its result.
  out.shiftSeconds = 0.5 * (channel1.back().timeStamp - channel1.front().timeStamp) / static_cast<double>(n);
  out.points.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    ScanPoint p;
    p.seconds = channel1[k].timeStamp;
    p.v = ToPhasor(channel1[k], dcScan);
    // When channel 2 has fewer results than channel 1, v2 stays 0 for the missing points.
    if (k < channel2.size()) p.v2 = ToPhasor(channel2[k], dcScan);
    p.positionMm = WindowPosition(kept, p.seconds - 2 * out.shiftSeconds, p.seconds);
    out.points.push_back(p);
  }
  return out;
}

}  // namespace sorbex::locate
