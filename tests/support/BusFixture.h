#pragma once
// The option's bus side on a private virtual bus and the manual clock: the logs (status lines in a
// file, trace lines in the debug log), a BusLink, a TCAN, and emulated modules. Shared by the test
// programs of the bus and of the module drivers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bus/BusLink.h"
#include "bus/TCAN.h"
#include "bus/TModule.h"
#include "cancomm/VirtualBus.h"
#include "services/OptionLogs.h"
#include "platform/TestPlatform.h"
#include "sim/modules/CanSlave.h"

namespace sorbex::bus::test {

// The modules' default node numbers.
inline constexpr int kAcNode = 22;
inline constexpr int kMotorNode = 10;

using Bytes = std::vector<std::uint8_t>;

// Process data: a real and a 16-bit status word (the thermometer's and the oven's), or two reals.
Bytes RealAndStatus(float value, std::uint16_t status);
Bytes TwoReals(float first, float second);

// A module answering one object of every data type code, with identity, descriptions and a
// calibration list 1.
class TypedModuleEmulator final : public sim::modules::CanSlave {
 public:
  static constexpr std::uint16_t kTypedObject = 0x3000;  // sub = type code (1..8), sub 9 a second float
  static constexpr std::uint16_t kDomainObject = 0x3001;
  static constexpr std::uint16_t kLongObject = 0x3002;   // sub 1: 190 bytes, sub 2: 20 bytes

  TypedModuleEmulator(int node, std::unique_ptr<cancomm::Transport> port);
  ~TypedModuleEmulator() override { Shutdown(); }

  Bytes Raw(std::uint16_t index, std::uint8_t sub) {
    return Locked([&](sim::modules::ObjectDictionary& d) { return d.Raw(index, sub); });
  }
  void SetRawValue(std::uint16_t index, std::uint8_t sub, Bytes value) {
    Locked([&](sim::modules::ObjectDictionary& d) { d.SetRaw(index, sub, std::move(value)); });
  }
  static Bytes Pattern(std::size_t size, std::uint8_t seed);
};

// A module driver over the typed emulator's dictionary.
class TestModule final : public TModule {
 public:
  TestModule(std::shared_ptr<BusLink> link, int node, std::int32_t simtype = services::kSimAcModule,
             std::uint32_t tracetype = services::kTraceSorbex);
  static std::span<const SdoEntry> Table();

  // The fatal faults a driver would name: description line → text.
  std::map<int, std::string> fatalFaults;
  std::atomic<int> fault{0};
  std::string FatalFaultText(int description) const override {
    const auto it = fatalFaults.find(description);
    return it == fatalFaults.end() ? std::string() : it->second;
  }
  int FaultState() const override { return fault.load(); }
  void MarkFaultHandled() override { fault = 3; }
};

class BusFixture : public ::testing::Test {
 protected:
  explicit BusFixture(std::int32_t simulationMask = 0, services::PlatformFamily family = services::PlatformFamily::None);
  ~BusFixture() override;

  // Opens the link (InitComm) and checks it worked.
  void Connect();
  // Asks for node's process data 1 to 3, as the module initialisations do.
  void OpenProcessData(int node);
  // A powered emulator on the bus, booted once the clock has moved.
  template <typename T, typename... Args>
  T& AddEmulator(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)..., bus_->Open());
    T& ref = *owned;
    ref.PowerOn();
    emulators_.push_back(std::move(owned));
    return ref;
  }
  // Moves the clock, lets the bus callbacks consume what arrived and the user-interface thread
  // handle what they posted.
  void Advance(std::int64_t ms);
  // Drives the clock for worker threads that wait on it (see ManualClock::DriveWorkers), letting the
  // callbacks and the dispatcher catch up before each step as Advance does.
  bool DriveWorkers(const std::function<int()>& running, std::int64_t maxMs,
                    const std::function<void()>& beforeStep = {});
  // Status texts (all levels) and trace texts written since the last ClearLogs, without stamps.
  std::vector<std::string> StatusTexts() const;
  std::vector<std::string> TraceTexts();
  bool HasStatus(const std::string& text) const;
  bool HasTrace(const std::string& text);
  void ClearLogs();

  platform::TestPlatform platform_;
  std::filesystem::path dir_;
  services::OptionNames names_ = services::OptionNames::For(false);
  services::OptionLogs logs_{names_, platform_.activation(), platform_.dispatcher()};
  std::atomic<int> operationalState_{0};
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  std::shared_ptr<BusLink> link_;
  std::unique_ptr<TCAN> can_;
  std::vector<std::unique_ptr<sim::modules::CanSlave>> emulators_;
  std::size_t statusMark_ = 0;
  std::size_t traceMark_ = 0;
};

}  // namespace sorbex::bus::test
