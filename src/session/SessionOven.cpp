// The instrument session's oven: the family's driver when the oven type asks for one, and the
// sample temperature the host reads while no oven controls it.
#include "session/InstrumentSession.h"
#include "temperature/KelvraOven.h"
#include "temperature/TamrixOven.h"

namespace sorbex::session {

void InstrumentSession::AddOvenFactory(bus::ModuleFactories& factories) {
  if (ovenType_ <= 0) return;
  factories.oven = [this](const std::shared_ptr<bus::BusLink>& link,
                          services::PlatformFamily family) -> std::shared_ptr<bus::TModule> {
    temperature::OvenEnvironment env;
    env.platform = platform_.get();
    env.host = host_;
    env.optionId = optionId_;
    env.ovenType = ovenType_;
    env.acModuleSimulated = [this] {
      const auto module = AcModule();
      return !module || module->Simulated();
    };
    ovenControl_->FillEnvironment(env);
    const int node = link->Nodes().oven;
    if (family == services::PlatformFamily::Tamrix || family == services::PlatformFamily::Brenvo) {
      return std::make_shared<temperature::TTamrixOven>(link, node, std::move(env));
    }
    return std::make_shared<temperature::TKelvraOven>(link, node, std::move(env));
  };
}

int InstrumentSession::PlatformTemperature(double& temperature, std::int32_t& state) {
  services::PlatformSnapshot snapshot;
  const std::int32_t r = platform_->GetSystemData(snapshot);
  temperature = snapshot.temperature;
  state = static_cast<std::int32_t>(static_cast<std::uint32_t>(snapshot.packedStatus) & 0xFFU);
  return r;
}

}  // namespace sorbex::session
