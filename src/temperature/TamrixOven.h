#pragma once
// The oven controller of the Tamrix and Brenvo families: the option registers with the host's
// redirect service, and the host then calls the option's SetTemperature and GetTemperature.
#include <memory>
#include <optional>

#include "temperature/OvenModule.h"

namespace sorbex::temperature {

class TTamrixOven final : public TOvenHWBase {
 public:
  static constexpr double kMaxTemp = 1100;

  TTamrixOven(std::shared_ptr<bus::BusLink> link, int node, OvenEnvironment env);
  ~TTamrixOven() override;

  int StartUp(bool set300) override;
  int ShutDown() override;
  int MonitorOvenSystem() override;
  int InitializeRedirection() override { return 0; }
  int UninitializeRedirection() override { return 0; }
  int StartRedirecting() override;
  int StopRedirecting() override;
  int HandleRedirect(std::int64_t wParam) override;
  int SetMeridanTempLimits(bool activate) override;
  int SetMeridanTempSource(bool activate) override;
  bool Kelvra() const override { return false; }
  OvenVerdict Verdict(int monitorResult) const override;

  bool HiVacLatched() const { return hiVacLatch_; }

 private:
  struct Limits {
    double minimum = 50, maximum = 400, minRate = 0.01, maxRate = 50;
  };
  Limits HostLimits();
  bool Brenvo() const { return SharedLink()->Family() == services::PlatformFamily::Brenvo; }
  int Register(bool redirect);

  // The host's own limits, read before the oven widened them.
  std::optional<Limits> savedLimits_;
};

}  // namespace sorbex::temperature
