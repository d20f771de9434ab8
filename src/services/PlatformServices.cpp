/*
 * Gives the option one interface to the platform, whatever its family. On Kelvra, commands go
 * through the library channel or its simulation; on other families they become host client calls,
 * and readings combine both sources. Seams and the random generator each have their own mutex. The
 * channel mutex serialises commands against unloading the library. SetHoldoff leaves a marker that
 * ReleaseHoldoff consumes.
 */
#include "services/PlatformServices.h"

#include <cmath>

#include "services/SimulationBits.h"
#include "services/BusTimeStamp.h"
#include "services/PlatformText.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/Waits.h"

namespace sorbex::services {

PlatformServices::PlatformServices(PlatformFamily family, HostClient& host,
                                   std::function<std::int32_t()> simulationMask, TTraceList* trace)
    : family_(family), host_(host), simulationMask_(std::move(simulationMask)), trace_(trace) {}

PlatformServices::~PlatformServices() = default;

void PlatformServices::SetSeams(PlatformSeams seams) {
  std::lock_guard lock(seamsMutex_);
  seams_ = std::move(seams);
}

// Returns a copy, so callers use the seams without holding the lock.
PlatformSeams PlatformServices::Seams() const {
  std::lock_guard lock(seamsMutex_);
  return seams_;
}

void PlatformServices::SetRandomSeed(std::uint32_t seed) {
  std::lock_guard lock(randomMutex_);
  random_.seed(seed);
}

double PlatformServices::RandomBetween(double low, double high) {
  std::lock_guard lock(randomMutex_);
  // From the raw 32-bit draw, so a seed gives the same numbers with any standard library.
  const double unit = static_cast<double>(random_()) / 4294967296.0;
  return low + (high - low) * unit;
}

bool PlatformServices::Simulated() const {
  // Without a mask function the platform is never simulated.
  return simulationMask_ && (simulationMask_() & services::kSimPlatformCommands) != 0;
}

void PlatformServices::Trace(std::uint32_t type, const std::string& text) {
  if (trace_ != nullptr) trace_->Add(type, text, true);
}

std::int32_t PlatformServices::LoadPlatformLibrary(const std::string& path) {
  // A simulated platform loads nothing and still reports success (0).
  if (Simulated()) return 0;
  return library_.Load(path) ? 0 : 1;
}

std::int32_t PlatformServices::UnloadPlatformLibrary() {
  // Taking the channel lock keeps the unload from starting while SendKelvra is mid-exchange.
  std::lock_guard lock(channel_);
  return library_.Unload() ? 0 : 1;
}

std::int32_t PlatformServices::RegisterForRedirects(std::uint32_t window, std::uint32_t message) {
  return library_.RegisterForRedirects(window, message);
}

std::int32_t PlatformServices::UnregisterFromRedirects(std::int32_t handle) {
  return library_.UnregisterFromRedirects(handle);
}

bool PlatformServices::PlatformCommand(const std::string& command, std::string& reply, bool trace) {
  if (family_ == PlatformFamily::Kelvra) return SendKelvra(command, reply, trace);
  return Translate(command, reply);
}

// Returns 1 while the host runs a macro, 0 when idle, and 2 when the Kelvra sequence status reply
// does not start with "0". Other families never report 2.
std::int32_t PlatformServices::SequenceStatus() {
  if (host_.GetMacroState() != 0) return 1;
  if (family_ != PlatformFamily::Kelvra) return 0;
  std::string reply;
  // A failed query is retried once after 500 ms, a wait that can end early when the activation is
  // stopped. A second failure counts as idle.
  if (PlatformCommand("SEQSTAT?", reply)) {
    platform::SleepUnlessStopped(platform::ProcessClock(), 500, platform::Services::Get().activation().Token());
    if (PlatformCommand("SEQSTAT?", reply)) return 0;
  }
  return !reply.empty() && reply.front() == '0' ? 0 : 2;
}

std::int32_t PlatformServices::SetHoldoff(double tag) {
  const std::int32_t s = SequenceStatus();
  Trace(kTraceSequence, platform::Format("Set Holdoff %g seqstatus = %d", tag, s));
  if (s == 1) {
    host_.SetHoldoffState(1);
    return 1;
  }
  if (s == 2) {
    // The marker is set before the command, so it stays set even when HOLDOFF fails, and
    // ReleaseHoldoff will still send the release.
    holdMarker_ = true;
    std::string reply;
    return PlatformCommand("HOLDOFF 1 10080", reply) ? 1 : 0;
  }
  return 0;
}

std::int32_t PlatformServices::ReleaseHoldoff(double tag) {
  const std::int32_t s = SequenceStatus();
  Trace(kTraceSequence, platform::Format("Release Holdoff %g seqstatus = %d", tag, s));
  if (s == 1) {
    host_.SetHoldoffState(0);
    return 0;
  }
  // exchange clears the marker as it tests it, so only one release follows each holdoff.
  if (s == 2 && holdMarker_.exchange(false)) {
    std::string reply;
    return PlatformCommand("HOLDOFF -1", reply) ? 1 : 0;
  }
  return 0;
}

std::int32_t PlatformServices::ReadTemperature(double& temperature, std::int32_t& status) {
  const std::int32_t result = host_.GetTemperature(temperature, status);
  if (family_ != PlatformFamily::Kelvra) return result;
  const auto seams = Seams();
  // A channel k above 0 sends "$GETONE? k-1", so k = 3 sends "$GETONE? 2". A command failure is
  // ignored; only a parsed value replaces the host's reading.
  const std::int32_t k = seams.temperatureChannel ? seams.temperatureChannel() : 0;
  if (k > 0) {
    std::string reply;
    PlatformCommand("$GETONE? " + std::to_string(k - 1), reply);
    const double value = ParseReply(reply, 0)[0];
    if (value != NotSetValue) temperature = value;
  }
  return result;
}

std::int32_t PlatformServices::ReadPlatformTemperature(double& temperature, std::int32_t& status) {
  // These defaults remain when the host is not connected or the family has no case.
  temperature = 300;
  status = 0;
  if (!host_.Connected()) return -1;
  switch (family_) {
    case PlatformFamily::Kelvra: {
      const std::int32_t result = host_.GetTemperature(temperature, status);
      if (result != 0) return result;
      std::string reply;
      PlatformCommand("GETDAT? 2 1 2", reply);
      // A failed command leaves the host's reading rather than NotSetValue.
      const double value = ParseReply(reply, 2)[2];
      if (value != NotSetValue) temperature = value;
      return 0;
    }
    case PlatformFamily::Tamrix: {
      const std::int32_t result = host_.GetChamberTemp(temperature, status);
      const auto seams = Seams();
      double value = 0;
      // A readable controller parameter 164 replaces the chamber temperature, but the host's
      // result is still returned.
      if (seams.readControllerParameter && seams.readControllerParameter(164, value) == 0) temperature = value;
      return result;
    }
    case PlatformFamily::Brenvo: return host_.BaseSys_GetTemperature(temperature, status);
    default: return -1;
  }
}

std::int32_t PlatformServices::ReadField(double& field, std::int32_t& status) { return host_.GetField(field, status); }

double PlatformServices::ReadPressure() {
  double pressure = NotSetValue;
  if (family_ == PlatformFamily::Kelvra) {
    std::string reply;
    PlatformCommand("PRESCNF?", reply);
    const double config = ParseReply(reply, 0)[0];
    // A configuration of 1 or 2 selects item 19, and any other value selects item 52. No command
    // failure is checked here.
    PlatformCommand(config == 1 || config == 2 ? "$GETONE? 19" : "$GETONE? 52", reply);
    return ParseReply(reply, 0)[0];
  }
  double value = 0;
  std::int32_t status = 0;
  // Only a host result of 1 accepts the reading; any other result leaves NotSetValue.
  if (host_.GetPressure(value, status) == 1) pressure = value;
  return pressure;
}

std::int32_t PlatformServices::ReadChamber(std::int32_t& state) { return host_.GetChamber(state); }

bool PlatformServices::ChamberInHiVac() {
  std::int32_t state = 0;
  return ReadChamber(state) == 0 && (state == 6 || state == 7);
}

std::int32_t PlatformServices::SetPlatformTemperature(double temperature, double rate, std::int32_t approach) {
  return host_.SetTemperature(temperature, rate, approach);
}

std::int32_t PlatformServices::SetPlatformField(double field, double rate, std::int32_t approach, std::int32_t mode) {
  return host_.SetField(field, rate, approach, mode);
}

std::int32_t PlatformServices::SetPlatformChamber(std::int32_t state) {
  const std::int32_t result = host_.SetChamber(state);
  // The mark is cleared after the host call, whatever its result; SetPlatformChamberMarked sets it
  // instead.
  chamberMark_ = false;
  return result;
}

std::int32_t PlatformServices::SetPlatformChamberMarked(std::int32_t state) {
  const std::int32_t result = host_.SetChamber(state);
  chamberMark_ = true;
  return result;
}

std::int32_t PlatformServices::GetSystemData(PlatformSnapshot& snapshot) {
  Trace(kTraceGpib, "Get system Data");
  snapshot.timeStamp = BusTimeStamp();
  // NaN stands for no reading. When ReadTemperature succeeds without setting a value, the platform
  // reading fills in, and 300 is the last resort.
  double temperature = std::nan("");
  std::int32_t temperatureStatus = 0;
  const std::int32_t t = ReadTemperature(temperature, temperatureStatus);
  if (t == 0 && std::isnan(temperature)) {
    std::int32_t ignored = 0;
    ReadPlatformTemperature(temperature, ignored);
  }
  if (std::isnan(temperature)) temperature = 300;
  double field = NotSetValue;
  std::int32_t fieldStatus = 0;
  const std::int32_t f = ReadField(field, fieldStatus);
  std::int32_t chamber = 0;
  const std::int32_t c = ReadChamber(chamber);
  const auto byte = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFU; };
  // Packs the low byte of each code: statuses 2 and 1 with chamber 6 give 2 + 256 + 393216 =
  // 393474.
  snapshot.packedStatus = static_cast<double>(byte(temperatureStatus) + 256U * byte(fieldStatus) + 65536U * byte(chamber));
  snapshot.temperature = temperature;
  snapshot.field = field;
  // Returns 1 when any of the three reads failed; the snapshot is filled either way.
  return t != 0 || f != 0 || c != 0 ? 1 : 0;
}

}  // namespace sorbex::services
