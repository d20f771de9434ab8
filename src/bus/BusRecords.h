#pragma once
// The records the bus callbacks write and the rest of the option reads: the coilset thermometer's
// latest reading with the temperature tracker's accumulators, the scan-capture buffers, the oven's
// process-data record, the module fault states and the special emergency description numbers.
// The callbacks run on the bus library's thread; every record here may be read from any thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sorbex::bus {

// The coilset thermometer record and the temperature tracker, under the shared measurement lock.
struct ThermometerState {
  float value = 0;
  int status = 0;
  double timeStamp = 0;  // of the latest reading above 0
  bool collecting = false;
  double sum = 0;
  int count = 0;
  float minimum = 1e8f;
  float maximum = -1e8f;
};

class CoilThermometerRecord {
 public:
  // The shared measurement lock (the temperature tracker takes it too).
  std::mutex& MeasurementLock() { return lock_; }
  // Runs f with the state under the measurement lock.
  template <typename F>
  auto Locked(F&& f) {
    std::lock_guard lock(lock_);
    return f(state_);
  }
  ThermometerState Snapshot() const {
    std::lock_guard lock(lock_);
    return state_;
  }

  // The coil-temperature fault word: 15 after the temperature-control module's coil fault.
  std::atomic<int> CoilThermFault{0};

 private:
  mutable std::mutex lock_;
  ThermometerState state_;
};

// A capture buffer: entries are written before the count that publishes them, so a reader that
// loads Count() sees every entry below it whole.
template <typename Entry>
class CaptureBuffer {
 public:
  static constexpr std::size_t kCapacity = 5000;

  CaptureBuffer() : entries_(std::make_unique<Entry[]>(kCapacity)) {}
  // False when full (the entry is dropped).
  bool Append(const Entry& entry) {
    std::lock_guard lock(writer_);
    const std::size_t n = count_.load(std::memory_order_relaxed);
    if (n >= kCapacity) return false;
    entries_[n] = entry;
    count_.store(n + 1, std::memory_order_release);
    return true;
  }
  std::size_t Count() const { return count_.load(std::memory_order_acquire); }
  // Only for i below a Count() read before, and not across a Reset.
  const Entry& At(std::size_t i) const { return entries_[i]; }
  std::vector<Entry> Copy() const {
    std::lock_guard lock(writer_);
    const std::size_t n = count_.load(std::memory_order_relaxed);
    return std::vector<Entry>(entries_.get(), entries_.get() + n);
  }
  void Reset() {
    std::lock_guard lock(writer_);
    count_.store(0, std::memory_order_release);
  }

 private:
  mutable std::mutex writer_;
  std::unique_ptr<Entry[]> entries_;
  std::atomic<std::size_t> count_{0};
};

struct AcCaptureSample {
  double timeStamp = 0;
  double first = 0;
  double second = 0;
};

struct MotorCaptureSample {
  double timeStamp = 0;
  std::uint32_t word = 0;
};

// Filled while the scan's capture flag is set; owned and reset by the centring scan.
struct ScanCapture {
  std::atomic<bool> capturing{false};
  CaptureBuffer<AcCaptureSample> acPdo2;
  CaptureBuffer<AcCaptureSample> acPdo3;
  CaptureBuffer<MotorCaptureSample> motorPdo1;

  void Reset() {
    acPdo2.Reset();
    acPdo3.Reset();
    motorPdo1.Reset();
  }
};

// The latest oven process data. Times are bus seconds (BusTimeStamp).
struct OvenTemperatureRecord {
  double timeStamp = 0;
  float value = 0;
  int status = 0;
  double arrival = 0;
};

// The oven fields the bus events use; the oven object fills and reads them.
class OvenPdoLink {
 public:
  std::atomic<bool> UsingPDOs{false};
  std::atomic<bool> OvenAlive{false};
  std::atomic<bool> RedirectReceived{false};
  // When the temperature was last handed to the host, in bus seconds; 0 = never.
  std::atomic<double> TempSentTime{0};

  void SetMapChannel(std::string channel) {
    std::lock_guard lock(lock_);
    mapChannel_ = std::move(channel);
  }
  std::string MapChannel() const {
    std::lock_guard lock(lock_);
    return mapChannel_;
  }
  void Store(const OvenTemperatureRecord& record) {
    std::lock_guard lock(lock_);
    record_ = record;
  }
  OvenTemperatureRecord Latest() const {
    std::lock_guard lock(lock_);
    return record_;
  }

 private:
  mutable std::mutex lock_;
  std::string mapChannel_;
  OvenTemperatureRecord record_;
};

// Fault states of the AC module and the motor: 0 none, 2 seen by the emergency callback, 3 handled.
struct ModuleFaults {
  std::atomic<int> SorbexFault{0};
  std::atomic<int> MotorFault{0};

  void Reset() {
    SorbexFault = 0;
    MotorFault = 0;
  }
};

// The 1-based description lines that matter to the bus events, -1 until a module's initialisation
// finds them.
struct EmergencyNumbers {
  std::atomic<int> sorbex13_17{-1};
  std::atomic<int> sorbexDspMissing{-1};      // "{14,0}"
  std::atomic<int> sorbexDspProgramming{-1};  // "{14,1}"
  std::atomic<int> sorbexStopMeasuring{-1};   // "{15,4}"
  std::atomic<int> motorEncoder{-1};          // "{8,0}"
  std::atomic<int> motorFollowingError{-1};   // "{8,1}"
  std::atomic<int> motorComplianceHigh{-1};   // "{7,20}"
  std::atomic<int> motorComplianceLow{-1};    // "{7,21}"
  std::atomic<int> tcmCoilTemperature{-1};    // "{11,9}"
};

}  // namespace sorbex::bus
