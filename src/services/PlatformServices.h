#pragma once
// The platform services: the one way the option reads and drives the cryostat platform, whatever
// family the host is. On Kelvra, text commands go to the platform controller through the host's
// communication library (or get the canned answers of the simulated channel); on Tamrix and
// Brenvo they are translated into host automation calls. Thread-safe: the user-interface thread
// and the measurement threads call it; on Kelvra one channel lock keeps commands and replies
// from interleaving.
//
// Pieces of later parts come in through PlatformSeams; each has a safe default:
//   readControllerParameter / writeControllerParameter: the Tamrix platform controller's
//     parameters (164 read as a temperature, 189, 162 and 185 for "USERTEMP"). Default: the
//     controller is not there (result 1), so nothing is overwritten or written.
//   restartCoilThermometer: restarts the coilset thermometer's controller settings after
//     "USERTEMP 1" on Tamrix. Default: nothing.
//   optionTempLimits(1 | 2): the option's temperature-control limits that the simulated channel
//     answers to "$LIMITS? TEMP 1" (three values) and "$LIMITS? TEMP 2" (two). Default:
//     50, 400, 1 and 0.01, 50.
//   temperatureChannel: the platform data channel number k (> 0) that replaces the host's
//     temperature on Kelvra ("$GETONE? " + (k - 1)). Default 0: none.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "services/HostClient.h"
#include "services/OptionNames.h"
#include "services/PlatformLibrary.h"
#include "services/PlatformText.h"
#include "services/TraceList.h"

namespace sorbex::services {

// The command channel as the rest of the option sees it.
class PlatformCommandChannel {
 public:
  virtual ~PlatformCommandChannel() = default;
  // Sends one text command; reply is its answer. True when the command failed.
  virtual bool PlatformCommand(const std::string& command, std::string& reply, bool trace) = 0;
  bool PlatformCommand(const std::string& command, std::string& reply) { return PlatformCommand(command, reply, true); }
};

struct PlatformSeams {
  std::function<std::int32_t(int parameter, double& value)> readControllerParameter;
  std::function<std::int32_t(int parameter, double value)> writeControllerParameter;
  std::function<void()> restartCoilThermometer;
  std::function<std::vector<double>(int which)> optionTempLimits;
  std::function<std::int32_t()> temperatureChannel;
};

// Time stamp, packed status (temperature status + 256 × field status + 65536 × chamber state, one
// byte each), temperature, field.
struct PlatformSnapshot {
  double timeStamp = 0;
  double packedStatus = 0;
  double temperature = 0;
  double field = 0;
};

class PlatformServices final : public PlatformCommandChannel {
 public:
  // simulationMask is read at every command (the settings may change it after installation).
  PlatformServices(PlatformFamily family, HostClient& host, std::function<std::int32_t()> simulationMask,
                   TTraceList* trace);
  ~PlatformServices() override;
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;

  void SetSeams(PlatformSeams seams);
  // The simulated channel's random readings repeat for one seed.
  void SetRandomSeed(std::uint32_t seed);
  PlatformFamily Family() const { return family_; }

  // 0 loaded (or the channel is simulated); 1 missing or incomplete.
  std::int32_t LoadPlatformLibrary(const std::string& path);
  // 0 unloaded; 1 nothing was loaded.
  std::int32_t UnloadPlatformLibrary();
  bool LibraryLoaded() const { return library_.Loaded(); }
  // Kelvra's redirect registration through the library (0: failed).
  std::int32_t RegisterForRedirects(std::uint32_t window, std::uint32_t message);
  std::int32_t UnregisterFromRedirects(std::int32_t handle);

  using PlatformCommandChannel::PlatformCommand;
  bool PlatformCommand(const std::string& command, std::string& reply, bool trace) override;

  // 0 nothing runs; 1 the host runs a sequence or macro; 2 the Kelvra platform controller does.
  std::int32_t SequenceStatus();
  std::int32_t SetHoldoff(double tag);
  std::int32_t ReleaseHoldoff(double tag);
  bool HoldMarker() const { return holdMarker_.load(); }

  std::int32_t ReadTemperature(double& temperature, std::int32_t& status);
  std::int32_t ReadPlatformTemperature(double& temperature, std::int32_t& status);
  std::int32_t ReadField(double& field, std::int32_t& status);
  double ReadPressure();
  std::int32_t ReadChamber(std::int32_t& state);
  bool ChamberInHiVac();
  std::int32_t SetPlatformTemperature(double temperature, double rate, std::int32_t approach);
  std::int32_t SetPlatformField(double field, double rate, std::int32_t approach, std::int32_t mode);
  // Sets the chamber and clears the mark the sample wizard reads.
  std::int32_t SetPlatformChamber(std::int32_t state);
  // Sets the chamber and sets that mark.
  std::int32_t SetPlatformChamberMarked(std::int32_t state);
  bool ChamberMark() const { return chamberMark_.load(); }
  // 1 when the temperature, field or chamber could not be read.
  std::int32_t GetSystemData(PlatformSnapshot& snapshot);

 private:
  bool Simulated() const;
  bool SendKelvra(const std::string& command, std::string& reply, bool trace);
  bool SimulatedAnswer(const std::string& command, std::string& reply, std::string& message);
  bool Translate(const std::string& command, std::string& reply);
  bool TranslateUserTemp(const std::vector<std::string>& items);
  double RandomBetween(double low, double high);
  void Trace(std::uint32_t type, const std::string& text);
  PlatformSeams Seams() const;

  const PlatformFamily family_;
  HostClient& host_;
  std::function<std::int32_t()> simulationMask_;
  TTraceList* trace_;
  PlatformLibrary library_;
  std::mutex channel_;  // the channel lock (Kelvra)
  mutable std::mutex seamsMutex_;
  PlatformSeams seams_;
  std::mutex randomMutex_;
  std::mt19937 random_{1};
  std::atomic<bool> holdMarker_{false};
  std::atomic<bool> chamberMark_{false};
};

}  // namespace sorbex::services
