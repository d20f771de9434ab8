// The AC module's waveform capture: one period of channel 1 and channel 2, synchronously averaged
// over the waves asked for, handed out one sample per read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "cancomm/SdoAbort.h"
#include "platform/Services.h"
#include "sim/modules/AcModuleEmulator.h"

namespace sorbex::sim::modules {
namespace {

namespace abort = cancomm::abort;

constexpr std::uint16_t kCapture = 0x6400;  // sub 1 control/status, 2 waves, 3 written as 1
constexpr std::uint16_t kSamples = 0x6401;  // sub 1 signal, 2 calibration coil
// Writing 255 to sub 1 disarms and writing 0 arms; FinishCapture stores 1 once samples are ready.
constexpr std::uint8_t kDisarm = 255;
constexpr std::uint8_t kArm = 0;
constexpr std::uint8_t kReady = 1;
// In the bit layout ResultOf reads (bit k-1 for harmonic k), bits 1 to 9 are set, which selects
// harmonics 2 through 10.
constexpr std::uint16_t kAllHarmonics = 0x3FE;

// Returns the float's four bytes in host order, which is the form the sample read hooks hand out.
std::vector<std::uint8_t> FloatBytes(float value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

}  // namespace

void AcModuleEmulator::AddWaveformObjects(ObjectDictionary& d) {
  const Access rw = Access::kReadWrite;
  d.AddUnsigned(kCapture, 1, DataType::kUnsigned8, rw, 0);
  // Only the first byte of the write is passed on. The code OnCaptureControl returns, 0 or an
  // abort, becomes the answer to the write.
  d.SetWriteHook(kCapture, 1, [this](std::span<const std::uint8_t> v) { return OnCaptureControl(v[0]); });
  d.AddUnsigned(kCapture, 2, DataType::kUnsigned16, rw, 0);
  d.AddUnsigned(kCapture, 3, DataType::kUnsigned16, rw, 0);
  // Each read takes the next sample; past the last one the module has no data.
  auto next = [this](std::vector<float>& samples, std::size_t& cursor, std::vector<std::uint8_t>& v) {
    // The cursor is a member taken by reference, so each read uses up one sample. After the last
    // sample every read answers kNoData until the next capture.
    if (cursor >= samples.size()) return abort::kNoData;
    v = FloatBytes(samples[cursor++]);
    return 0u;
  };
  d.AddReal32(kSamples, 1, rw, 0);
  // Each channel has its own cursor, so reading the signal does not move the calibration-coil
  // samples.
  d.SetReadHook(kSamples, 1, [this, next](std::vector<std::uint8_t>& v) { return next(signalSamples_, nextSignal_, v); });
  d.AddReal32(kSamples, 2, rw, 0);
  d.SetReadHook(kSamples, 2, [this, next](std::vector<std::uint8_t>& v) {
    return next(calibrationSamples_, nextCalibration_, v);
  });
}

std::uint32_t AcModuleEmulator::OnCaptureControl(std::uint8_t value) {
  // Any value other than disarm or arm is rejected and leaves the current capture untouched.
  if (value != kDisarm && value != kArm) return abort::kValueRange;
  // Bumping the epoch makes any FinishCapture already scheduled find a newer epoch and drop its
  // result.
  const std::uint64_t epoch = ++captureEpoch_;
  signalSamples_.clear();
  calibrationSamples_.clear();
  nextSignal_ = nextCalibration_ = 0;
  if (value == kDisarm) return 0;
  // No waves, no capture: the module never reports ready.
  const auto waves = static_cast<double>(dict_->Unsigned(kCapture, 2));
  if (waves < 1) return 0;
  // With no applied frequency the delay is worked out at kMinFrequency.
  const double frequency = applied_.frequency > 0 ? applied_.frequency : static_cast<double>(kMinFrequency);
  // The delay is the time the requested waves take, rounded up, with a floor of 1 ms. For example,
  // 10 waves at 50 Hz give 200 ms, 1 wave at 3 Hz gives 334 ms, and 1 wave at 5000 Hz gives 1 ms.
  const auto ms = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(1000 * waves / frequency)));
  Schedule(ms, [this, epoch] { FinishCapture(epoch); });
  return 0;
}

// Takes a snapshot of the settings under the lock, computes the waveform without it, then
// publishes the result under the lock again, provided the epoch is still the current one.
void AcModuleEmulator::FinishCapture(std::uint64_t epoch) {
  struct Job {
    std::shared_ptr<LockinSignal> signal;
    LockinSettings settings;
    int periods = 1;
    int points = kWaveformPoints;
  };
  std::optional<Job> job = Locked([&](ObjectDictionary& d) -> std::optional<Job> {
    if (epoch != captureEpoch_) return std::nullopt;
    Job j;
    j.signal = signal_;
    j.settings = SettingsLocked();
    // The drive is off while the lock-in does not run; the waveform shows every harmonic.
    if (!measuring_) j.settings.driveOe = 0;
    j.settings.harmonicMask = kAllHarmonics;
    // The wave count is read again here, at finish time, and clamped to 1..kWaveformAveraged, so a
    // count of 0 still averages one period.
    j.periods = static_cast<int>(std::clamp<std::uint64_t>(d.Unsigned(kCapture, 2), 1, kWaveformAveraged));
    j.points = waveformPoints_;
    return j;
  });
  if (!job) return;
  // The synchronous average of the periods is the mean of their phasors.
  LockinSample mean;
  for (int p = 0; p < job->periods; ++p) {
    // Each Sample call draws a fresh period, and the sums are divided by n below.
    const LockinSample s = Sample(job->settings);
    mean.ch1 += s.ch1;
    mean.ch2 += s.ch2;
    for (std::size_t k = 0; k < mean.harmonics.size(); ++k) mean.harmonics[k] += s.harmonics[k];
  }
  const double n = job->periods;
  std::vector<float> signal(static_cast<std::size_t>(job->points)), calibration(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) {
    // Points sit at the middle of their slice. With 4 points, theta is pi/4, 3pi/4, 5pi/4 and
    // 7pi/4.
    const double theta = 2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(signal.size());
    double harmonics = 0;
    for (std::size_t k = 0; k < mean.harmonics.size(); ++k) {
      // harmonics[k] belongs to harmonic k+2, so it turns (k+2) times per period.
      harmonics += (mean.harmonics[k] * std::polar(1.0, static_cast<double>(k + 2) * theta)).real();
    }
    const std::complex<double> turn = std::polar(1.0, theta);
    // Both channels get the same harmonic sum added, and dividing by n turns the summed phasors
    // into their mean.
    signal[i] = static_cast<float>(((mean.ch1 * turn).real() + harmonics) / n);
    calibration[i] = static_cast<float>(((mean.ch2 * turn).real() + harmonics) / n);
  }
  Locked([&](ObjectDictionary& d) {
    // An arm or disarm during the computation makes this result stale, so it is dropped.
    if (epoch != captureEpoch_) return;
    signalSamples_ = std::move(signal);
    calibrationSamples_ = std::move(calibration);
    nextSignal_ = nextCalibration_ = 0;
    d.SetUnsigned(kCapture, 1, kReady);
  });
}

void AcModuleEmulator::SetWaveformPoints(int points) {
  // The new count applies only to captures that have not yet taken their snapshot in
  // FinishCapture.
  Locked([&](ObjectDictionary&) { waveformPoints_ = std::clamp(points, 1, 4096); });
}

}  // namespace sorbex::sim::modules
