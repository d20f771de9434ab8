/*
 * Captures the AC module's raw waveforms in three steps. Start arms the module through the port
 * and launches Collect on a jthread; for a simulated module it fills the buffers itself. Collect
 * polls until the module reports ready, then reads sample pairs until an end status, a deadline or
 * too many failed reads, and publishes ready or failed through the atomic state. Process waits for
 * the state to leave capturing, joins the thread, and appends the samples to a CSV file. The
 * thread fills the buffers before its release store, and Process reads them only after an acquire
 * load and the join.
 */
#include "runs/WaveformCapture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "platform/Format.h"

namespace sorbex::runs {

namespace {

constexpr std::int64_t kArmWaitMs = 10;
constexpr std::int64_t kProcessPollMs = 15;

}  // namespace

int WaveformCapture::WavesFor(int enableWaveforms, double frequency, double duration) {
  // The negated test also catches NaN. For example, 1000 Hz over 0.5 s gives 500 waves;
  // enableWaveforms 100 lowers that to 100, and -1 leaves it at 500.
  if (!(duration > 0 && duration <= 1)) duration = 1;
  double waves = std::trunc(frequency * duration);
  if (!std::isfinite(waves) || waves < 1) waves = 1;
  if (waves > 65535) waves = 65535;
  int n = static_cast<int>(waves);
  if (enableWaveforms > 0 && n >= enableWaveforms) n = enableWaveforms;
  return n;
}

std::int64_t WaveformCapture::DeadlineMs(int waves, double frequency) {
  // For example, 500 waves at 1000 Hz take 1 s, so the deadline is 1000 + 10000 = 11000 ms. A
  // non-positive or non-finite frequency is counted as 1 Hz.
  const double seconds = frequency > 0 && std::isfinite(frequency) ? 2.0 * waves / frequency : 2.0 * waves;
  return static_cast<std::int64_t>(std::ceil(seconds * 1000)) + 10000;
}

std::string WaveformCapture::FileName(const std::string& datafile, bool datafileExists, const std::string& logFolder,
                                      const platform::DateTime& now) {
  if (datafileExists && !datafile.empty()) {
    std::string base = datafile;
    // "run.DAT" becomes "run.wav.dat" and "run.txt" becomes "run.txt.wav.dat".
    if (base.size() >= 4) {
      std::string tail = base.substr(base.size() - 4);
      std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
      if (tail == ".dat") base.resize(base.size() - 4);
    }
    return base + ".wav.dat";
  }
  const std::string stamp = platform::Format("%02d%02d%02d-%02d%02d", now.year % 100, now.month, now.day, now.hour,
                                             now.minute);
  return (std::filesystem::path(logFolder) / ("waveform-" + stamp + ".wav.dat")).string();
}

int WaveformCapture::Start(int enableWaveforms, bool simulated, double frequency, double duration,
                           const WaveformPort& port) {
  // This returns before Shutdown, so a capture that is already running is left untouched while
  // waveforms are off.
  if (enableWaveforms == 0) return 0;
  // One capture at a time: the previous one ends before the module is armed again.
  Shutdown();
  const int waves = WavesFor(enableWaveforms, frequency, duration);
  simulated_ = simulated;
  if (!simulated) {
    // Shutdown has already set the state to idle, so a refused start leaves Process with nothing
    // to wait for.
    if (!port.write || !port.readInt || !port.readReal) return -1;
    int status = port.write(waveform::kControl, 255);
    if (status != 0) return status;
    clock_.SleepFor(kArmWaitMs);
    if ((status = port.write(waveform::kWaves, waves)) != 0) return status;
    if ((status = port.write(waveform::kMode, 1)) != 0) return status;
    if ((status = port.write(waveform::kControl, 0)) != 0) return status;
    clock_.SleepFor(kArmWaitMs);
  }
  count_ = 0;
  startTime_ = clock_.Seconds();
  deadlineMs_ = clock_.NowMs() + DeadlineMs(waves, frequency);
  // The state is set to capturing before the thread starts, so Process cannot see idle and skip a
  // capture that is under way.
  state_.store(kCapturing, std::memory_order_release);
  if (simulated) {
    // The simulated module's samples: one period of a sine, the calibration 1.8 times the signal.
    std::mt19937 random(static_cast<std::uint32_t>(clock_.NowUs()));
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int k = 1; k <= kSimulatedSamples; ++k) {
      const double s = std::sin((k - 0.5) * std::numbers::pi / 32) * 0.1 + (uniform(random) - 0.5) * 0.001;
      signal_[static_cast<std::size_t>(k - 1)] = s;
      calibration_[static_cast<std::size_t>(k - 1)] = 1.8 * s;
    }
    count_ = kSimulatedSamples;
    state_.store(kReady, std::memory_order_release);
    return 0;
  }
  // The thread gets its own copy of the port's functions and of the deadline.
  thread_ = std::jthread([this, port, deadline = deadlineMs_](std::stop_token stop) { Collect(stop, port, deadline); });
  return 0;
}

bool WaveformCapture::Finish(bool ok) {
  state_.store(ok ? kReady : kFailed, std::memory_order_release);
  return ok;
}

void WaveformCapture::Collect(std::stop_token stop, WaveformPort port, std::int64_t readyDeadlineMs) {
  // Until the module reports the samples ready.
  for (;;) {
    if (stop.stop_requested() || clock_.NowMs() >= readyDeadlineMs) {
      Finish(false);
      return;
    }
    int control = 0;
    if (port.readInt(waveform::kControl, control) != 0) {
      Finish(false);
      return;
    }
    if (control == 1) break;
    clock_.SleepFor(kPollMs, stop);
  }
  int failures = 0;
  // The transfer deadline counts from the moment the module reports ready. It does not depend on
  // the ready deadline.
  const std::int64_t deadlineMs = clock_.NowMs() + kTransferMs;
  for (;;) {
    if (stop.stop_requested() || clock_.NowMs() >= deadlineMs) {
      Finish(false);
      return;
    }
    double s = 0;
    double c = 0;
    const int rs = port.readReal(waveform::kSignal, s);
    const int rc = port.readReal(waveform::kCalibration, c);
    const bool last = rs == waveform::kEndStatus || rc == waveform::kEndStatus;
    if (rs == 0 && rc == 0) {
      failures = 0;
      // Beyond the buffer the module is still read to its end, but nothing more is kept.
      if (count_ < kMaxSamples) {
        signal_[static_cast<std::size_t>(count_)] = s;
        calibration_[static_cast<std::size_t>(count_)] = c;
        ++count_;
      }
    } else if (!last) {
      // A failed read is no sample: it is never stored, and a run of them fails the capture.
      if (++failures >= kMaxReadFailures) {
        Finish(false);
        return;
      }
    }
    if (last) {
      // Success depends only on the calibration read. With rs 4 and rc 0, the pair is not stored,
      // yet the capture ends ready.
      Finish(rc == 0 || rc == waveform::kEndStatus);
      return;
    }
    clock_.SleepFor(kPollMs, stop);
  }
}

void WaveformCapture::Shutdown() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // The thread object is reset even when nothing was running.
  thread_ = std::jthread();
  state_.store(kIdle, std::memory_order_release);
}

int WaveformCapture::Process(double drive, double frequency, int npoint, const std::string& fileName) {
  int state = state_.load(std::memory_order_acquire);
  if (state == kIdle) return 0;
  // The thread ends itself at its deadlines; this bound only guards against a thread that cannot.
  const std::int64_t limit = deadlineMs_ + kTransferMs + 1000;
  while (state == kCapturing && clock_.NowMs() < limit) {
    clock_.SleepFor(kProcessPollMs);
    state = state_.load(std::memory_order_acquire);
  }
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  state = state_.load(std::memory_order_acquire);
  // A failed or timed-out capture returns the state to idle so the next Start begins clean.
  if (state != kReady) {
    state_.store(kIdle, std::memory_order_release);
    return -1;
  }
  state_.store(kIdle, std::memory_order_release);
  if (count_ <= 0) return -1;
  std::error_code ec;
  // Existence is checked before the append-mode open creates the file, so only a new file gets the
  // header.
  const bool exists = std::filesystem::exists(fileName, ec);
  std::ofstream out(fileName, std::ios::binary | std::ios::app);
  if (!out) return -1;
  if (!exists) out << "[Data]\r\ntime,signal(V),calcoil(V),drive,frequency,AC point,bin\r\n";
  double t = startTime_;
  // The time column advances by a fixed step per sample from the capture's start time, and the
  // step is halved for the simulated module.
  const double step = simulated_ ? 0.015625 : 0.03125;
  for (int i = 1; i <= count_; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    out << platform::Format("%g,%g,%g,%g,%g,%d,%d", t, signal_[k], calibration_[k], drive, frequency, npoint, i)
        << "\r\n";
    t += step;
  }
  out.flush();
  return out ? 0 : -1;
}

}  // namespace sorbex::runs
