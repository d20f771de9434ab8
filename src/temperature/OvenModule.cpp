/*
 * Implements the oven driver's shared layer on the bus module. Parameter reads and writes are
 * wrapped so that an exception becomes a -1 failure. The layer covers the node probe used by
 * initialisation, the presence check and diagnostic start, the range read with defaults, SROM and
 * emergency text loading, the heater test and finalisation. Process data arrive on the bus thread
 * through OnPdo into a mutex-guarded reading, which Temperature and HostState accept only while it
 * is at most kStaleAfterS old.
 */
#include "temperature/OvenModule.h"

#include <cstring>
#include <exception>

#include "bus/ModuleStatus.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "config/NotSetValue.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/Services.h"
#include "services/BusTimeStamp.h"
#include "services/SimulationBits.h"
#include "services/TraceList.h"

namespace sorbex::temperature {
namespace {

constexpr int kTransferFailed = -1;

// A transfer that throws is a failed transfer, never the result reached so far: the output is
// reset and the failure traced.
template <typename Transfer, typename Reset>
int Guarded(bus::BusLink& link, std::uint32_t tracetype, const char* what, Transfer transfer, Reset reset) {
  // A std::exception is traced with the prefix when one is given, and any other exception is
  // swallowed untraced. Both fall through to the reset and -1.
  try {
    return transfer();
  } catch (const std::exception& e) {
    if (what != nullptr) link.Trace(tracetype, std::string(what) + e.what());
  } catch (...) {
  }
  reset();
  return kTransferFailed;
}

}  // namespace

// OvenMaxTemp starts at the family's maximum, and DefaultMaxTemp keeps that value so ReadRange and
// a simulated start can return to it.
TOvenHWBase::TOvenHWBase(std::shared_ptr<bus::BusLink> link, int node, double maxTemp, OvenEnvironment env)
    : TModule(std::move(link), OvenDictionary(), services::kSimOvenOrController, services::kTraceOven, node),
      OvenMaxTemp(maxTemp),
      DefaultMaxTemp(maxTemp),
      env_(std::move(env)) {
  DeviceName = kDeviceName;
  ModuleName = kDeviceName;
  HardwareVersion = SoftwareVersion = "unknown";
}

TOvenHWBase::~TOvenHWBase() = default;

int TOvenHWBase::SendSDO(int param, double value) {
  return Guarded(Link(), tracetype, "Oven SendSDO: ", [&] { return TModule::SendSDO(param, value); }, [] {});
}

int TOvenHWBase::SendSDO(int param, int value) { return SendSDO(param, static_cast<double>(value)); }

int TOvenHWBase::ReadSDO(int param, double& value) {
  // The output is zeroed before the transfer as well as on an exception, so a caller never sees
  // its previous value.
  value = 0;
  return Guarded(Link(), tracetype, "Oven ReadSDO: ", [&] { return TModule::ReadSDO(param, value); },
                 [&] { value = 0; });
}

int TOvenHWBase::ReadSDO(int param, int& value) {
  value = 0;
  return Guarded(Link(), tracetype, "Oven ReadSDO: ", [&] { return TModule::ReadSDO(param, value); },
                 [&] { value = 0; });
}

int TOvenHWBase::ReadText(int param, std::string& text) {
  text.clear();
  // Text reads pass no prefix, so a thrown exception is not traced, only turned into -1.
  return Guarded(Link(), tracetype, nullptr, [&] { return TModule::ReadText(param, text); },
                 [&] { text.clear(); });
}

bool TOvenHWBase::PlatformCommand(const std::string& command, std::string& reply) {
  reply.clear();
  // Without platform services the command counts as done (true) with an empty reply.
  if (env_.platform == nullptr) return true;
  return env_.platform->PlatformCommand(command, reply);
}

int TOvenHWBase::ProbeNode() {
  bus::BusLink& link = Link();
  if (link.Handle() == 0) {
    ErrorStatus(2, "Unable to initialize Oven module (NotInitialized)");
    return bus::kNoLinkStatus;
  }
  const auto node = static_cast<std::uint8_t>(nodeId);
  // Each step's failure shows its own text and returns that call's code; the node is searched only
  // after it was added.
  if (const int r = ZV_AddNode(link.Handle(), node, 401, 0, 500, 3); r != 0) {
    ErrorStatus(2, "Unable to initialize Oven module (Add Node)");
    return r;
  }
  if (const int r = ZV_SearchNode(link.Handle(), node); r != 0) {
    ErrorStatus(2, "Unable to initialize Oven module (SearchNode)");
    return r;
  }
  int boot = 0;
  const int r = ReadSDO(oven_param::kBootState, boot);
  // A readable boot state other than 0 also fails the probe, returning 1 because the read itself
  // returned 0.
  if (r != 0 || boot != 0) {
    ErrorStatus(2, "Unable to initialize Oven module (InBootState)");
    return r != 0 ? r : 1;
  }
  return 0;
}

// A module that answers but cannot tell its range is still usable: its defaults are taken and
// said so, and the check does not fail for it.
void TOvenHWBase::ReadRange() {
  double value = 0;
  // !(value > 0) also rejects NaN. Example: if the minimum reads 0, it becomes 300 K; if the
  // maximum then reads 250, that is not above 300, so DefaultMaxTemp is taken.
  if (ReadSDO(oven_param::kMinTemp, value) != 0 || !(value > 0)) {
    ErrorStatus(2, "Error reading Oven Min Temp, setting default = 300K.");
    OvenMinTemp = 300;
  } else {
    OvenMinTemp = value;
  }
  if (ReadSDO(oven_param::kMaxTemp, value) != 0 || !(value > OvenMinTemp)) {
    ErrorStatus(2, platform::Format("Error reading Oven Max Temp, setting default = %gK.", DefaultMaxTemp));
    OvenMaxTemp = DefaultMaxTemp;
  } else {
    OvenMaxTemp = value;
  }
}

int TOvenHWBase::LoadSrom() {
  Srom.Clear();
  const int r = LoadSromData(nodeId, 1, Srom);
  if (r != 0) {
    Srom.Clear();
    ShowStatus(1, "Warning!  Error loading oven SROM data.");
  }
  return r;
}

int TOvenHWBase::ReloadDescriptionsAndSrom() {
  EmergencyDescription.clear();
  LoadEmcyDescription(nodeId, EmergencyDescription);
  const int r = LoadSrom();
  // An empty SROM warns even when the load reported success; the load's code is returned either
  // way.
  if (Srom.Empty()) ShowStatus(1, "Warning!  Oven SROM is empty.");
  return r;
}

int TOvenHWBase::CheckForModule() {
  // Identity is reset first, so a failed check leaves unknown names and an empty SROM rather than
  // the previous values.
  DeviceName = kDeviceName;
  HardwareVersion = SoftwareVersion = "unknown";
  Srom.Clear();
  if (SimulatedOven()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    return 0;
  }
  if (const int r = ProbeNode(); r != 0) return r;
  const std::pair<int, std::string*> texts[] = {{oven_param::kDeviceName, &DeviceName},
                                                {oven_param::kHardwareVersion, &HardwareVersion},
                                                {oven_param::kSoftwareVersion, &SoftwareVersion}};
  const char* failures[] = {"Unable to get Device Name from Oven module",
                            "Unable to get Hardware Version from Oven module",
                            "Unable to get Software Version from Oven module"};
  for (int i = 0; i < 3; ++i) {
    std::string text;
    // The first unreadable text stops the check; names read before it keep their new values.
    if (const int r = ReadText(texts[i].first, text); r != 0) {
      ErrorStatus(2, failures[i]);
      return r;
    }
    *texts[i].second = text;
  }
  ReadRange();
  // The check ends with the node pre-operational; a failing SROM load only warns, and the check
  // still returns 0.
  if (const int r = ZV_SetPreOperational(Link().Handle(), static_cast<std::uint8_t>(nodeId)); r != 0) {
    ErrorStatus(2, "Unable to initialize Oven module (SetPreOperational)");
    return r;
  }
  LoadSrom();
  return 0;
}

int TOvenHWBase::InitDiagMode() {
  if (Active) return 0;
  DeviceName = kDeviceName;
  HardwareVersion = SoftwareVersion = "unknown";
  if (SimulatedOven()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    DiagMode = true;
    return 0;
  }
  if (const int r = ProbeNode(); r != 0) return r;
  if (const int r = ZV_SetOperational(Link().Handle(), static_cast<std::uint8_t>(nodeId)); r != 0) {
    ErrorStatus(2, "Unable to initialize Oven module (SetOperational)");
    return r;
  }
  ReadRange();
  DiagMode = true;
  // DiagMode is set before the reload, so a failed SROM load returns its code with diagnostic mode
  // already on.
  return ReloadDescriptionsAndSrom();
}

int TOvenHWBase::CheckHeaterStick() {
  if (SimulatedOven()) return 0;
  int state = 0;
  if (const int r = ReadSDO(oven_param::kState, state); r != 0) {
    ErrorStatus(2, "Unable to determine oven status, oven cannot continue.");
    return r;
  }
  // Example: kStandby (2) through kTestReady (7) pass with 0; kUnplugged (1) returns 1; kInvalid,
  // kError and kSettled return 2.
  if (state >= oven_state::kStandby && state <= oven_state::kTestReady) return 0;
  return state == oven_state::kUnplugged ? 1 : 2;
}

int TOvenHWBase::CreatePDOs() {
  if (SimulatedOven()) return 0;
  const auto node = static_cast<std::uint8_t>(nodeId);
  // The PDO's identifier is 0x180 plus the node, e.g. 0x185 for node 5. After it is created, the
  // transmission parameter is written with 255 and that write's code is returned.
  if (const int r = ZV_CreatePDO(Link().Handle(), node, 1, 0, 1, 8, 7, 0x180U + static_cast<std::uint32_t>(nodeId), 0);
      r != 0) {
    ShowStatus(2, "Error!  Could not create Oven PDO.  Err: " + std::to_string(r));
    return r;
  }
  return SendSDO(oven_param::kPdoTransmission, 255);
}

int TOvenHWBase::TestHeater(double current, bool startTest) {
  if (!startTest) {
    DiagMode = false;
    // Leaving the test clears DiagMode first and reports only the current write's code.
    const int r = SendSDO(oven_param::kHeaterCurrent, 0.0);
    // Out of test mode whatever the current write did.
    SendSDO(oven_param::kHeaterMode, 0);
    if (r != 0) ErrorStatus(2, "Warning! Unable to set heater current to 0.");
    return r;
  }
  DiagMode = true;
  // A simulated module never reaches the test state: nothing to wait for.
  if (SimulatedOven()) return 0;
  // Heater mode 3 starts the test; the module is then polled every kTestPollMs until it reports
  // kTestReady.
  if (const int r = SendSDO(oven_param::kHeaterMode, 3); r != 0) {
    ErrorStatus(2, "Warning! Unable to start oven test.");
    SendSDO(oven_param::kHeaterMode, 0);
    return r;
  }
  // Any failure from here leaves the heater out of test mode and without current.
  auto abandon = [this](int code) {
    SendSDO(oven_param::kHeaterCurrent, 0.0);
    SendSDO(oven_param::kHeaterMode, 0);
    return code;
  };
  const std::int64_t start = platform::MsClock();
  for (;;) {
    int state = 0;
    if (const int r = ReadSDO(oven_param::kState, state); r != 0) {
      ErrorStatus(2, "Error reading Oven Status during logging.");
      return abandon(r);
    }
    if (state == oven_state::kTestReady) break;
    // The wait gives up after kTestLimitMs (10 s) or when the option is deactivated; each exit
    // through abandon zeroes the current and the mode.
    if (platform::MsClock() - start > kTestLimitMs) {
      ShowStatus(2, "Error!  Timed out reading status during heater test");
      return abandon(1);
    }
    if (platform::Services::Get().activation().Deactivated()) return abandon(1);
    PumpWait(kTestPollMs);
  }
  if (const int r = SendSDO(oven_param::kHeaterCurrent, current); r != 0) {
    ErrorStatus(2, "Warning! Unable to set oven output current.");
    return abandon(r);
  }
  return 0;
}

int TOvenHWBase::Finalize(bool) {
  // Only an active oven is shut down, but redirection is released every time; the isReset flag is
  // not used.
  if (Active) ShutDown();
  UninitializeRedirection();
  OvenAlive = false;
  UsingPDOs = false;
  DiagMode = false;
  EmergencyDescription.clear();
  Srom.Clear();
  return 0;
}

void TOvenHWBase::SelectOven(bool select) {
  StatusLabel = !select ? "Status: " : SimulatedOven() ? "Status: [Oven Simulating]" : "Status: [Oven Selected]";
  if (env_.statusLabel) env_.statusLabel(StatusLabel);
}

void TOvenHWBase::OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double) {
  // Only PDO 1 with at least 6 bytes counts, and only while UsingPDOs is on: bytes 0–3 hold the
  // temperature as a float and bytes 4–5 the state.
  if (pdo != 1 || length < 6 || !UsingPDOs.load()) return;
  float value = 0;
  std::memcpy(&value, data.data(), 4);
  // A zero, negative or NaN temperature is dropped, keeping the previous reading.
  if (!(value > 0)) return;
  std::lock_guard lock(readingMutex_);
  // Arrival is stamped with the bus clock when the data are recorded; the callback's time stamp is
  // not used.
  reading_ = {value, cancomm::GetU16(&data[4]), services::BusTimeStamp()};
}

OvenReading TOvenHWBase::Latest() const {
  std::lock_guard lock(readingMutex_);
  return reading_;
}

void TOvenHWBase::ForgetReadings() {
  std::lock_guard lock(readingMutex_);
  reading_ = {};
}

bool TOvenHWBase::Fresh(const OvenReading& reading) const {
  // Example: an arrival at 100.0 s stays fresh until the bus clock passes 105.0 s; an arrival of 0
  // (nothing yet, or after ForgetReadings) is never fresh.
  return reading.arrival > 0 && services::BusTimeStamp() - reading.arrival <= kStaleAfterS;
}

double TOvenHWBase::Temperature() const {
  const OvenReading r = Latest();
  return Fresh(r) ? static_cast<double>(r.temperature) : config::NotSetValue;
}

int TOvenHWBase::HostState() const {
  const OvenReading r = Latest();
  // Stale data read as unknown, which HostStateReleases never accepts.
  return Fresh(r) ? HostTemperatureState(r.state) : kHostUnknown;
}

void TOvenHWBase::SetStartingUp(bool on) {
  StartingUp = on;
  // The start time is 0 whenever the flag is off, so a bound on StartingUp measures only the
  // current start.
  StartingUpSinceMs = on ? platform::MsClock() : 0;
}

}  // namespace sorbex::temperature
