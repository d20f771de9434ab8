#pragma once
// The AC module's raw waveforms of a point: armed by the run before it reads a bottom or top
// point, collected by a thread of our own, written by the run at the next point to a file beside
// the data file. One capture at a time; the thread is joined before the next capture starts and
// at shut-down. Start, Process and Shutdown are called from the run's thread only.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/DateTime.h"

namespace sorbex::runs {

// How the capture reaches the module's capture parameters.
struct WaveformPort {
  std::function<int(int param, int value)> write;
  std::function<int(int param, int& value)> readInt;
  std::function<int(int param, double& value)> readReal;
};

namespace waveform {
inline constexpr int kControl = 96;      // write 255 then 0 to arm; reads 1 when ready
inline constexpr int kWaves = 97;
inline constexpr int kMode = 98;         // written as 1
inline constexpr int kSignal = 99;       // next pick-up sample
inline constexpr int kCalibration = 100; // next calibration-coil sample
inline constexpr int kEndStatus = 4;     // a sample read's answer at the end of the samples
}  // namespace waveform

class WaveformCapture {
 public:
  enum State { kFailed = -1, kIdle = 0, kCapturing = 1, kReady = 2 };
  static constexpr int kMaxSamples = 512;
  static constexpr int kSimulatedSamples = 64;
  // Consecutive failed sample reads that fail the capture.
  static constexpr int kMaxReadFailures = 5;

  explicit WaveformCapture(platform::Clock& clock) : clock_(clock) {}
  ~WaveformCapture() { Shutdown(); }
  WaveformCapture(const WaveformCapture&) = delete;
  WaveformCapture& operator=(const WaveformCapture&) = delete;

  // enableWaveforms: 0 off, -1 all waves, n > 0 at most n. Arms the module and starts the thread;
  // 0, or the failing write's status (no thread then). A simulated module needs no port.
  int Start(int enableWaveforms, bool simulated, double frequency, double duration, const WaveformPort& port);
  // Waits (bounded) for the capture and appends its samples to the file. 0 when nothing was
  // captured or the samples were written; -1 when the capture failed or the file was not written.
  int Process(double drive, double frequency, int npoint, const std::string& fileName);
  // Stops and joins a running capture; the state goes back to idle.
  void Shutdown();

  int CurrentState() const { return state_.load(std::memory_order_acquire); }
  int SampleCount() const { return count_; }

  // Waves recorded: f x duration (a duration not in (0, 1] counts as 1 s), at least 1, at most
  // enableWaveforms when that is positive.
  static int WavesFor(int enableWaveforms, double frequency, double duration);
  // How long the module may take to report a capture of waves at frequency ready: 2 waves/f + 10 s.
  static std::int64_t DeadlineMs(int waves, double frequency);
  // How long the samples may take to come over once ready: a sample pair per poll, twice the
  // buffer's worth, and 10 s. A module that never ends the transfer fails the capture then.
  static constexpr std::int64_t kPollMs = 25;
  static constexpr std::int64_t kTransferMs = 2 * kMaxSamples * kPollMs + 10000;
  // Beside the data file (a trailing ".dat" in any case replaced, otherwise appended), or in the
  // log folder as "waveform-yymmdd-hhnn.wav.dat" when there is no data file.
  static std::string FileName(const std::string& datafile, bool datafileExists, const std::string& logFolder,
                              const platform::DateTime& now);

 private:
  void Collect(std::stop_token stop, WaveformPort port, std::int64_t readyDeadlineMs);
  bool Finish(bool ok);

  platform::Clock& clock_;
  std::atomic<int> state_{kIdle};
  // Written by the thread while the state is capturing; read by the run after it has left it.
  std::array<double, kMaxSamples> signal_{};
  std::array<double, kMaxSamples> calibration_{};
  int count_ = 0;
  double startTime_ = 0;
  bool simulated_ = false;
  std::int64_t deadlineMs_ = 0;
  std::jthread thread_;
};

}  // namespace sorbex::runs
