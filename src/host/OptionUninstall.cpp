// Deactivation of the option.
#include "host/TOption.h"
#include "platform/Services.h"

namespace sorbex::host {
namespace {

using platform::Services;

bool AskYesNo(const std::string& text) {
  return Services::Get().prompts().Ask(platform::PromptKind::Confirm, "Confirm", text, platform::PromptButtons::YesNo) ==
         platform::PromptAnswer::Yes;
}

}  // namespace

std::int32_t TOption::DoUninstall() {
  platform::Activation& installState = Services::Get().activation();
  // A host calling in again while deactivation waits finds nothing left to do.
  if (!ctx_ || uninstalling_ || installState.State() == platform::Activation::kDeactivated) return 0;
  OptionContext& c = *ctx_;
  uninstalling_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{uninstalling_};

  Status(0, c.names.displayName + " deactivation started");

  // Still installing: only the welcome dialog and the loading window exist.
  if (installState.State() == platform::Activation::kInstalling) {
    c.windows->CloseAll();
    installState.SetState(platform::Activation::kDeactivated);
    return 1;
  }

  // Initializing, a running sequence or a measurement: the operator confirms, and is warned.
  bool forced = false;
  bool askedYes = false;
  if (installState.State() == platform::Activation::kInitializing) {
    c.windows->Show(OptionWindow::Main);
    if (!AskYesNo(c.names.displayName + " is currently initializing. Force deactivation?")) return 0;
    forced = askedYes = true;
  } else if ((c.session ? c.session->Platform().SequenceStatus() : c.host.GetMacroState()) != 0) {
    if (!AskYesNo("A Sequence or Macro is running. It is recommended that you stop the Sequence/Macro before "
                  "deactivating " + c.names.displayName + ". Force deactivation anyway?")) {
      return 0;
    }
    askedYes = true;
  }
  if (!forced && c.measuring) {
    c.windows->Show(OptionWindow::Main);
    if (!AskYesNo(c.names.displayName + " is currently completing a measurement. It is recommended that you stop "
                  "measuring before deactivating " + c.names.displayName + ". Force deactivation anyway?")) {
      return 0;
    }
    askedYes = true;
  }
  if (askedYes) {
    Services::Get().prompts().Ask(platform::PromptKind::Warning, "Warning",
                                  "Forcing deactivation will cause software instability. Is is recommended that you "
                                  "exit Meridan immediately after deactivation",
                                  platform::PromptButtons::Ok);
  }

  // Stop everything that runs. Waits pump once now that the state is -1.
  installState.SetState(platform::Activation::kDeactivated);
  platform::Dispatcher& ui = platform::UiDispatcher();
  ui.PumpWait(0);
  ui.PumpWait(100);
  // The main window's timers; an initialisation suspended below is cancelled by this.
  if (c.main) c.main->Stop();
  ui.PumpWait(1000);

  // The default commands, the command kinds and the menu leave the host.
  for (RegisteredKind& kind : c.kinds) {
    if (kind.info != nullptr && kind.handle != 0) c.host.ClrSeqCmdItem(c.hOption, kind.handle, kind.defaultCommand);
  }
  for (RegisteredKind& kind : c.kinds) {
    if (kind.info != nullptr && kind.handle != 0) c.host.UnRegisterMeasurement(c.hOption, kind.handle);
  }
  RemoveMenuItems();
  if (c.menu.debugLog != 0) {
    c.host.DeleteMenuItem(c.hOption, c.vantorMode ? "&View,VANTOR Debug Log" : "&View,SORBEX Debug Log", c.menu.debugLog);
  }

  // The bus, once nothing runs that drives it; the session itself goes with the context.
  if (c.main) {
    c.main->DisconnectVsm(false);
  } else if (c.session) {
    c.session->Disconnect();
  }
  // The communication library, the host object, the windows, the commands and the logs.
  if (c.family == services::PlatformFamily::Kelvra && c.session) c.session->Platform().UnloadPlatformLibrary();
  c.host.Release();
  c.hostConnected = false;
  c.windows->CloseAll();
  c.commands.Clear();
  if (c.logs) c.logs->Close();

  // Threads that did not end are named to the operator.
  static constexpr const char* kLabels[] = {"RunMesID ", "LocateID ", "ScanerID ", "WavfrmID ", "TThermID "};
  std::string report;
  for (std::size_t i = 0; i < c.workers.size(); ++i) {
    if (c.workers[i].Running()) report += kLabels[i] + std::to_string(c.workers[i].handle.load()) + "\r\n";
  }
  if (!report.empty()) {
    Services::Get().prompts().Ask(platform::PromptKind::Information, "notify SW", report, platform::PromptButtons::Ok);
  }
  return 1;
}

void TOption::RemoveMenuItems() {
  OptionContext& c = *ctx_;
  auto remove = [&](const std::string& path, std::int32_t& id) { c.host.DeleteMenuItem(c.hOption, path, id); };
  const std::vector<MenuEntry> menu = FixedMenu(c);
  if (!c.vantorMode) {
    // Removal runs in its own order: Manual Locate, DC, Center Sample, Install/Remove, then the rest.
    for (std::size_t i : {1, 3, 4, 0, 2, 5, 6, 7, 8}) remove(menu[i].path, *menu[i].id);
    return;
  }
  for (const MenuEntry& entry : menu) remove(entry.path, *entry.id);
  if (c.wizardMacros.empty()) return;
  for (WizardMacro& macro : c.wizardMacros) {
    remove("&Utilities,&VANTOR,&Wizards," + macro.fileName.substr(0, macro.fileName.size() - 4), macro.menuId);
  }
  remove("&Utilities,&VANTOR,&Wizards", c.menu.wizardsMenu);
  remove("&Utilities,&VANTOR", c.menu.utilitiesMenu);
}

}  // namespace sorbex::host
