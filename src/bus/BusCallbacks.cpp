#include "bus/BusCallbacks.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "services/BusTimeStamp.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {
namespace {

std::mutex slotMutex;
std::shared_ptr<BusLink>& Slot() {
  static std::shared_ptr<BusLink> link;
  return link;
}

std::shared_ptr<BusLink> Current() {
  std::lock_guard lock(slotMutex);
  return Slot();
}

float FloatAt(const std::uint8_t* p) {
  float f = 0;
  std::memcpy(&f, p, 4);
  return f;
}

void TraceRxPdo(BusLink& link, int node, int pdo, int length, const std::array<std::uint8_t, 8>& data) {
  std::string text = "RxPDO Node " + std::to_string(node) + " pdo " + std::to_string(pdo) + " len " +
                     std::to_string(length) + " data ";
  const int n = std::min(length, 8);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ",";
    text += std::to_string(data[static_cast<std::size_t>(i)]);
  }
  link.Trace(services::kTraceSorbex, text);
}

void OnThermometer(BusLink& link, const std::array<std::uint8_t, 8>& data, double timeStamp) {
  float value = FloatAt(data.data());
  int status = cancomm::GetU16(&data[4]);
  if (std::isnan(value) && status == 1) status = 0;
  if (status != 1) value = 0;
  bool added = false;
  int count = 0;
  link.thermometer.Locked([&](ThermometerState& s) {
    s.value = value;
    s.status = status;
    if (!(value > 0)) return;
    s.timeStamp = timeStamp;
    if (!s.collecting) return;
    s.sum += value;
    s.count += 1;
    if (value < s.minimum) s.minimum = value;
    if (value > s.maximum) s.maximum = value;
    added = true;
    count = s.count;
  });
  if (added && link.hooks.tracePhasor) link.hooks.tracePhasor("MinMax add sample", value, count);
}

void SendOvenCommands(BusLink& link, const OvenTemperatureRecord& latest) {
  OvenPdoLink& oven = link.oven;
  std::vector<std::string> commands;
  const double sent = oven.TempSentTime.load();
  if (sent == 0 || latest.arrival > sent + kOvenSendIntervalS) {
    commands.push_back("MAPDAT " + oven.MapChannel() + " -1 " + platform::FormatG(latest.value) + " 30;");
    const int code = HostStatusCode(latest.status);
    if (code >= 0) commands.push_back("$RESTAT 1 " + std::to_string(code) + ";");
    oven.TempSentTime.store(latest.arrival);
  }
  if (latest.status != 6 && latest.status != 2 && oven.RedirectReceived.exchange(false)) {
    commands.push_back("$REL_SCAN 1");
  }
  if (commands.empty()) return;
  // The host may take seconds to answer: never here, on the bus thread.
  std::weak_ptr<BusLink> weak = Current();
  link.PostToUi([weak, commands] {
    auto target = weak.lock();
    if (!target) return;
    std::string reply;
    for (const std::string& command : commands) target->PlatformCommand(command, reply);
  });
}

}  // namespace

int HostStatusCode(int statusWord) {
  static constexpr int kCodes[] = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  return statusWord >= 0 && statusWord <= 8 ? kCodes[statusWord] : -1;
}

void SetCallbackLink(std::shared_ptr<BusLink> link) {
  std::lock_guard lock(slotMutex);
  Slot() = std::move(link);
}

void ClearCallbackLink(const BusLink* link) {
  std::lock_guard lock(slotMutex);
  if (Slot().get() == link) Slot().reset();
}

void OnProcessData() {
  try {
    const std::shared_ptr<BusLink> link = Current();
    if (!link) return;
    const std::uint16_t handle = link->Handle();
    const BusNodes& nodes = link->Nodes();
    bool ovenPdo = false;
    for (;;) {
      std::uint8_t node = 0, pdo = 0, length = 0;
      std::array<std::uint8_t, 8> data{};  // fresh for every PDO: no bytes of an earlier one
      double timeStamp = 0;
      if (ZV_ReadPDOEx(handle, &node, &pdo, &length, data.data(), &timeStamp) != 0) break;
      if (link->OperationalState() != 0) break;
      if (node == nodes.sorbex && link->TraceOn(services::kTraceSorbex)) TraceRxPdo(*link, node, pdo, length, data);
      // Each dispatch needs the bytes it reads; a shorter PDO is not used.
      if (node == nodes.sorbex && pdo == 1 && length >= 6) {
        OnThermometer(*link, data, timeStamp);
      } else if (node == nodes.sorbex && (pdo == 2 || pdo == 3) && length >= 8) {
        if (link->capture.capturing.load()) {
          const AcCaptureSample sample{timeStamp, FloatAt(&data[0]), FloatAt(&data[4])};
          (pdo == 2 ? link->capture.acPdo2 : link->capture.acPdo3).Append(sample);
        }
      } else if (node == nodes.motor && pdo == 1 && length >= 8) {
        if (link->capture.capturing.load()) link->capture.motorPdo1.Append({timeStamp, cancomm::GetU32(&data[4])});
      } else if (node == nodes.oven && pdo == 1 && length >= 6) {
        const float value = FloatAt(data.data());
        if (link->oven.UsingPDOs.load() && value > 0) {
          link->oven.Store({timeStamp, value, cancomm::GetU16(&data[4]), services::BusTimeStamp()});
          ovenPdo = true;
        }
      }
    }
    if (ovenPdo) SendOvenCommands(*link, link->oven.Latest());
  } catch (...) {
    // Nothing may leave a callback of the bus library.
  }
}

void OnEmergency() {
  try {
    const std::shared_ptr<BusLink> link = Current();
    if (!link) return;
    const std::uint16_t handle = link->Handle();
    const BusNodes& nodes = link->Nodes();
    EmergencyNumbers& n = link->emergencyNumbers;
    std::uint8_t node = 0, description = 0;
    std::uint16_t errorCode = 0;
    std::array<std::uint8_t, 5> data{};
    while (ZV_GetEmergencyObj(handle, &node, &errorCode, &description, data.data()) == 0) {
      if (errorCode != 0xFF00) continue;
      const int d = description;
      if (node == nodes.sorbex) {
        if (d == n.sorbexDspMissing || d == n.sorbexDspProgramming) {
          int none = 0;
          link->faults.SorbexFault.compare_exchange_strong(none, 2);
        }
        if (d == n.sorbexStopMeasuring && link->hooks.requestMeasurementStop) link->hooks.requestMeasurementStop();
      }
      if (node == nodes.motor && (d == n.motorEncoder || d == n.motorFollowingError || d == n.motorComplianceHigh ||
                                  d == n.motorComplianceLow)) {
        int none = 0;
        link->faults.MotorFault.compare_exchange_strong(none, 2);
      }
      if (node == nodes.tcm && d == n.tcmCoilTemperature) link->thermometer.CoilThermFault = 15;
    }
  } catch (...) {
  }
}

void OnNetworkEvent() {
  try {
    const std::shared_ptr<BusLink> link = Current();
    if (!link) return;
    std::uint8_t event = 0, node = 0, data1 = 0, data2 = 0;
    while (ZV_GetEvent(link->Handle(), &event, &node, &data1, &data2) == 0) {
      if (!link->TraceOn(services::kTraceSorbex | services::kTraceMotor)) continue;
      link->Trace(services::kTraceSorbex | services::kTraceMotor,
                  "Net E:" + std::to_string(event) + " D:" + std::to_string(node) + " " + std::to_string(data1) + " " +
                      std::to_string(data2));
    }
  } catch (...) {
  }
}

void OnSync() {
  const std::shared_ptr<BusLink> link = Current();
  if (!link) return;
  while (ZV_CheckSync(link->Handle()) == 0) {
  }
}

}  // namespace sorbex::bus
