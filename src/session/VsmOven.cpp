// The main window's model: the oven's part of the connection and of the disconnection.
#include "config/ConfigFileNames.h"
#include "config/OvenCalibration.h"
#include "platform/Services.h"
#include "services/StatusReporter.h"
#include "session/VsmMain.h"

namespace sorbex::session {

int VsmMain::ConnectOven() {
  if (session_.OvenType() <= 0) return -1;
  Status(0, "Searching for Oven module...");
  const auto oven = session_.Oven();
  const int found = oven ? oven->CheckForModule() : 1;
  if (found != 0) {
    Status(1, "Oven Module not found.");
    return found;
  }
  services::StatusReporter report(logs_.statusLine, platform::Services::Get().prompts());
  config::ModuleLoadInput in;
  in.fileName = config::OvenConfigFileName(setup_.folders.calibration, modules_.ovenSerial);
  in.simulated = oven->SimulatedOven();
  config::TOvenCalibration calibration;
  const int result = config::LoadOvenConfiguration(oven->Srom, in, calibration, report);
  Status(0, "  Module name : " + oven->DeviceName);
  Status(0, "  HW Version  : " + oven->HardwareVersion);
  Status(0, "  SW Version  : " + oven->SoftwareVersion);
  if (oven->SetMeridanTempLimits(true) != 0) Status(1, "Warning, could not set Meridan temperature limits.");
  return result;
}

void VsmMain::FinalizeOven(bool isReset) {
  const auto oven = session_.Oven();
  if (!oven) return;
  session_.OvenControl().Stop();
  // Finalize shuts an active oven down first: its heater is off before the link goes.
  oven->Finalize(isReset);
  if (session_.OvenType() > 0) oven->SetMeridanTempLimits(false);
}

}  // namespace sorbex::session
