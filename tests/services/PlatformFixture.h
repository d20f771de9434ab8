#pragma once
// Platform services of one family against the host stand-in and its simulated platform, on the
// deterministic platform, with the option's trace list.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "services/SimulationBits.h"
#include "host/OptionContext.h"
#include "services/PlatformServices.h"
#include "sim/host/HostStandIn.h"

namespace sorbex::services {

class PlatformFixture : public HostFixture {
 protected:
  std::unique_ptr<services::PlatformServices> Make(services::PlatformFamily family, std::int32_t simulationMask) {
    mask = simulationMask;
    return std::make_unique<services::PlatformServices>(family, client, [this] { return mask; }, &logs.trace);
  }
  // Kelvra through our communication library (the channel not simulated).
  std::unique_ptr<services::PlatformServices> MakeKelvraWithLibrary() {
    auto services = Make(services::PlatformFamily::Kelvra, 0);
    EXPECT_EQ(services->LoadPlatformLibrary(SORBEX_KELVRACOMM), 0);
    return services;
  }
  void AdvanceSeconds(std::int64_t s) { platform.clock().Advance(s * 1000); }
  std::size_t CallsOf(const std::string& name) const {
    const auto calls = hostObject->Calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
  }
  // Debug window lines without the date, time and bus seconds in front.
  std::vector<std::string> TraceTexts() const {
    std::vector<std::string> texts;
    for (const std::string& line : logs.debugWindow.Lines()) {
      const auto third = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
      texts.push_back(third == std::string::npos ? line : line.substr(third + 1));
    }
    return texts;
  }
  sim::SimulatedPlatform& Sim() { return hostObject->Platform(); }

  std::shared_ptr<sim::HostStandIn> hostObject = std::make_shared<sim::HostStandIn>();
  services::HostClient client{hostObject};
  std::int32_t mask = 0;
};

}  // namespace sorbex::services
