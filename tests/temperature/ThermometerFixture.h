#pragma once
// The coilset thermometer against the emulated AC module on the manual clock, with the host
// stand-in's simulated platform as the platform thermometer (Brenvo: the host reads the option's
// temperature through its redirect).
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

#include "ac/SorbexModule.h"
#include "dc/MinMaxTracker.h"
#include "services/HostClient.h"
#include "services/PlatformServices.h"
#include "sim/host/HostStandIn.h"
#include "sim/modules/AcModuleEmulator.h"
#include "temperature/CoilThermometer.h"
#include "tests/support/BusFixture.h"

namespace sorbex::temperature::test {

inline const std::string kCoilFile = SORBEX_EXAMPLES_DIR "/instrument/Calibration/SORBEXCOIL-VC1101.CFG";

// The coilset's true temperature, set by the test.
class CoilsetTruth final : public sim::modules::LockinSignal {
 public:
  sim::modules::LockinSample Sample(const sim::modules::LockinSettings&) override { return {}; }
  double CoilsetTemperatureK() override { return kelvin.load(); }
  std::atomic<double> kelvin{300};
};

// A case's description as a test name.
inline std::string CaseName(const std::string& what) {
  std::string name;
  for (const char ch : what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class ThermometerFixture : public bus::test::BusFixture {
 protected:
  static constexpr int kNode = 22;

  ThermometerFixture() : BusFixture(0, services::PlatformFamily::Brenvo) {
    truth_ = std::make_shared<CoilsetTruth>();
    emulator_ = &AddEmulator<sim::modules::AcModuleEmulator>(kNode);
    emulator_->SetSignal(truth_);
  }
  ~ThermometerFixture() override {
    coil_.reset();
    module_.reset();
  }

  // Connects the module driver with the example coil file and makes the thermometer.
  void Bring() {
    Connect();
    ac::SorbexEnvironment env;
    env.coilFileName = kCoilFile;
    module_ = std::make_shared<ac::TSorbexModule>(link_, std::move(env));
    link_->Events().Set(kNode, module_);
    ASSERT_EQ(module_->Initialize(), 0);
    ASSERT_EQ(can_->SetOperational(), 0);
    Advance(1);
    CoilThermometerContext c;
    c.clock = &platform_.clock();
    c.dispatcher = &platform_.dispatcher();
    c.platform = &platform_services_;
    c.host = &client_;
    c.link = link_.get();
    c.module = [this] { return module_; };
    c.tracker = &tracker_;
    c.status = [this](int level, const std::string& text) { logs_.statusLine.Report(level, text); };
    c.trace = [this](const std::string& text) { logs_.trace.Add(text, true); };
    c.cancelled = [this] { return cancelled_.load() || platform_.activation().Deactivated(); };
    c.simulationMask = [] { return 0; };
    c.deactivation = [this] { return platform_.activation().Token(); };
    c.productName = "SORBEX II";
    coil_ = std::make_unique<CoilThermometer>(std::move(c));
  }

  // Runs the thermometer's thread for ms of clock.
  void Run(std::int64_t ms) {
    if (coil_ && coil_->ThreadRunning()) {
      DriveWorkers([this] { return coil_->ThreadRunning() ? 1 : 0; }, ms);
    } else {
      Advance(ms);
    }
  }
  // Runs until the thermometer gave up, within ms of clock; true when it did.
  bool RunUntilFailed(std::int64_t ms) {
    return DriveWorkers([this] { return coil_->Failed() ? 0 : 1; }, ms);
  }
  sim::SimulatedPlatform& Platform() { return hostObject_->Platform(); }
  int CallsOf(const std::string& name) const {
    int n = 0;
    for (const std::string& call : hostObject_->Calls()) n += call == name ? 1 : 0;
    return n;
  }
  std::uint64_t Object(std::uint16_t index, std::uint8_t sub) {
    return emulator_->Locked([&](sim::modules::ObjectDictionary& d) { return d.Unsigned(index, sub); });
  }

  // Open to the tables of cases that arrange a fault.
 public:
  std::shared_ptr<CoilsetTruth> truth_;
  sim::modules::AcModuleEmulator* emulator_ = nullptr;
  std::shared_ptr<ac::TSorbexModule> module_;
  std::shared_ptr<sim::HostStandIn> hostObject_ = std::make_shared<sim::HostStandIn>();
  services::HostClient client_{hostObject_};
  services::PlatformServices platform_services_{services::PlatformFamily::Brenvo, client_, [] { return 0; },
                                                &logs_.trace};
  dc::TMinMaxTracker tracker_;
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<CoilThermometer> coil_;
};

}  // namespace sorbex::temperature::test
