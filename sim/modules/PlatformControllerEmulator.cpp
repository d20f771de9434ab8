/*
 * Builds the controller's object dictionary once in the constructor and then answers from it, with
 * two live points: a read hook that replaces the stored 0x6000 sub 3 value with the current
 * chamber temperature, and a self-rescheduling task that publishes that temperature as the first
 * transmit PDO. Object 0x6025 is routed to the PidBanks member, and the accessors below reach it
 * and benchKelvin_ only inside Locked.
 */
#include "sim/modules/PlatformControllerEmulator.h"

#include <bit>
#include <cstring>

#include "cancomm/CanFrame.h"
#include "sim/platform/ProcessPlatform.h"

namespace sorbex::sim::modules {

PlatformControllerEmulator::PlatformControllerEmulator(std::unique_ptr<cancomm::Transport> port, int node)
    : CanSlave(node, std::move(port)) {
  SetDescriptions({"{1,0} Chamber thermometer open", "{1,1} Chamber heater fault"});
  Locked([this](ObjectDictionary& d) {
    d.SetRaw(0x1008, 0, Utf16("Ostrel Tamrix Controller"));
    d.SetRaw(0x1009, 0, Utf16("Rev C"));
    d.SetRaw(0x100A, 0, Utf16("4.1.7"));
    constexpr auto rw = Access::kReadWrite;
    // Every parameter starts at zero except the 5000 in 0x6038 sub 4, the 300 in 0x6000 subs 1 and
    // 3, and the PDO identifier and type of 0x1800.
    for (const int sub : {1, 4, 6, 7, 8}) d.AddUnsigned(0x6800, static_cast<std::uint8_t>(sub), DataType::kUnsigned8, rw, 0);
    d.AddText(0x6800, 5, rw, "");
    d.AddUnsigned(0x6801, 1, DataType::kUnsigned8, rw, 0);
    d.AddReal32(0x6801, 2, rw, 0);
    d.AddReal32(0x6801, 3, rw, 0);
    d.AddUnsigned(0x6038, 1, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(0x6038, 2, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(0x6038, 4, DataType::kUnsigned32, rw, 5000);
    d.AddReal32(0x6000, 1, rw, 300);
    d.AddUnsigned(0x6000, 2, DataType::kUnsigned16, rw, 0);
    d.AddReal32(0x6000, 3, Access::kReadOnly, 300);
    // The hook answers with the four bytes of a 32-bit float, so a client reads the live
    // temperature whatever 0x6000 sub 3 holds in the dictionary.
    d.SetReadHook(0x6000, 3, [this](std::vector<std::uint8_t>& value) {
      const float kelvin = ChamberKelvin();
      value.resize(sizeof kelvin);
      std::memcpy(value.data(), &kelvin, sizeof kelvin);
      return std::uint32_t{0};
    });
    d.AddUnsigned(0x6000, 4, DataType::kUnsigned16, rw, 0);
    d.AddReal32(0x6010, 9, rw, 0);
    for (const int sub : {1, 5, 6}) d.AddReal32(0x610B, static_cast<std::uint8_t>(sub), rw, 0);
    for (const int sub : {1, 2, 3, 4}) d.AddReal32(0x6024, static_cast<std::uint8_t>(sub), rw, 0);
    for (const std::uint16_t index : {std::uint16_t{0x6020}, std::uint16_t{0x6021}}) {
      d.AddReal32(index, 1, rw, 0);
      d.AddReal32(index, 2, rw, 0);
    }
    d.AddUnsigned(0x6020, 3, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(0x6020, 4, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(0x6021, 3, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(0x6021, 5, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(0x1800, 1, DataType::kUnsigned32, rw, kFactoryPdoId);
    d.AddUnsigned(0x1800, 2, DataType::kUnsigned8, rw, 254);
    d.SetHandler(PidBanks::kObject,
                 {[this](std::uint8_t sub, std::vector<std::uint8_t>& out) { return banks_.Read(sub, out); },
                  [this](std::uint8_t sub, std::span<const std::uint8_t> value) { return banks_.Write(sub, value); }});
  });
  // Only the first publication is scheduled here; each PublishChamber schedules the next.
  Schedule(kPdoPeriodMs, [this] { PublishChamber(); });
}

PlatformControllerEmulator::~PlatformControllerEmulator() { Shutdown(); }

void PlatformControllerEmulator::PublishChamber() {
  std::vector<std::uint8_t> data;
  Locked([&](ObjectDictionary& d) {
    const auto type = d.Unsigned(0x1800, 2);
    // The type is read on every period and publishing stops for any other type, yet the task keeps
    // rescheduling, so writing 254 or 255 back to 0x1800 sub 2 resumes it within one period.
    if (type != 254 && type != 255) return;
    data.assign(8, 0);
    // The float's bits go into the first four of eight bytes; the rest stay zero.
    cancomm::PutU32(data.data(), std::bit_cast<std::uint32_t>(ChamberKelvin()));
  });
  // Sent after Locked returns, and only when the type check filled the buffer.
  if (!data.empty()) SendPdo(1, data);
  Schedule(kPdoPeriodMs, [this] { PublishChamber(); });
}

float PlatformControllerEmulator::ChamberKelvin() const {
  // The chamber is the process's simulated platform when there is one.
  const std::shared_ptr<SimulatedPlatform> platform = ProcessPlatform();
  return platform ? static_cast<float>(platform->Read().temperature) : benchKelvin_;
}

std::vector<std::uint8_t> PlatformControllerEmulator::Utf16(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (const char c : text) {
    // Each character's byte is followed by a zero byte; "Rev C" becomes ten bytes plus the
    // two-byte terminator, twelve in all.
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

void PlatformControllerEmulator::SetChamberTemperature(float kelvin) {
  Locked([&](ObjectDictionary&) { benchKelvin_ = kelvin; });
}

bool PlatformControllerEmulator::OptionTemperatureOn() {
  return Locked([](ObjectDictionary& d) { return d.Unsigned(0x6038, 1) != 0; });
}

std::uint8_t PlatformControllerEmulator::BankHandle(const std::string& name) {
  return Locked([&](ObjectDictionary&) { return banks_.Handle(name); });
}

PidBanks::Values PlatformControllerEmulator::BankValues(std::uint8_t handle) {
  return Locked([&](ObjectDictionary&) { return banks_.BankValues(handle); });
}

std::uint8_t PlatformControllerEmulator::PidMode() {
  return Locked([this](ObjectDictionary&) { return banks_.Mode(); });
}

}  // namespace sorbex::sim::modules
