#include "locate/CenterScan.h"

namespace sorbex::locate {

int CenterScan(const LocateContext& ctx, const ScanRequest& request, ScanOutcome& outcome,
               const bus::HardwareToken& token, std::stop_token stop) {
  (void)request;
  (void)token;
  (void)stop;
  outcome = ScanOutcome{};
  outcome.state = 2;
  if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, "The centring scan is not available");
  return outcome.state;
}

}  // namespace sorbex::locate
