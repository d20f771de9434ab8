#pragma once
// The oven controller of the Kelvra family: the host itself redirects its temperature commands to
// the option ("$redir temp ..."), shows the oven temperature in a spare data channel and widens its
// temperature limits; a redirected command arrives as the redirect message, and the controller
// asks the host for the commanded values.
#include <memory>
#include <optional>
#include <string>

#include "temperature/OvenModule.h"

namespace sorbex::temperature {

class TKelvraOven final : public TOvenHWBase {
 public:
  static constexpr double kMaxTemp = 1000;
  static constexpr int kRedirectMessage = 0x0406;
  // How much longer the cryopump may take while the oven heats.
  static constexpr double kCryoTimeoutFactor = 2;

  TKelvraOven(std::shared_ptr<bus::BusLink> link, int node, OvenEnvironment env);
  ~TKelvraOven() override;

  int StartUp(bool set300) override;
  int ShutDown() override;
  int MonitorOvenSystem() override;
  int InitializeRedirection() override;
  int UninitializeRedirection() override;
  int StartRedirecting() override;
  int StopRedirecting() override;
  int HandleRedirect(std::int64_t wParam) override;
  int SetMeridanTempLimits(bool activate) override;
  int SetMeridanTempSource(bool activate) override;
  bool Kelvra() const override { return true; }
  OvenVerdict Verdict(int monitorResult) const override;
  int ResetModule() override;

  bool Registered() const { return redirectHandle_ != 0; }

 private:
  // The host's limits before the start-up widened them, given back at shut-down.
  void SaveHostLimits();
  bool RestoreHostLimits();
  // With a cryopump high vacuum, the host's cryopump timeout is saved and relaxed while the oven
  // heats (outgassing); true on failure, with nothing changed.
  bool ApplyHiVacOverride();
  // Gives back the saved timing, only when an override was applied; true on failure.
  bool RemoveHiVacOverride();

  std::int32_t redirectHandle_ = 0;
  std::string hostLimits1_, hostLimits2_;
  struct CryoSettings {
    double pressureConfig = 0, timeout = 30, prepumpMin = 30, prepumpMax = 300;
  };
  std::optional<CryoSettings> hiVacSaved_;
};

}  // namespace sorbex::temperature
