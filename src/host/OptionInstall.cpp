// Installation of the option: the steps run in a fixed order.
#include <fstream>
#include <filesystem>
#include <algorithm>

#include "host/TOption.h"
#include "services/SimulationBits.h"
#include "host/HostRegistration.h"
#include "host/SequenceWiring.h"
#include "services/RegistryValues.h"
#include "host/Version.h"
#include "platform/Format.h"
#include "platform/ProcessIdentity.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "sequence/TextCommand.h"

namespace sorbex::host {

OptionSeams CurrentSeams();

namespace {

namespace fs = std::filesystem;
using platform::Services;

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return platform::ParseInt32(line.substr(10)).value_or(0) != 0;
  }
  return false;
}


constexpr int kWelcomeContinue = 1;
constexpr int kWelcomeSetup = 6;
constexpr int kWelcomeCancel = 2;

int ShowWelcome(const services::OptionNames& names) {
  const std::vector<std::string> buttons{
      "Continue to the " + names.displayName + " Option to make measurements",
      "Setup and Verify the " + names.displayName + " hardware",
      "Cancel and return to Meridan",
  };
  switch (Services::Get().prompts().Choose(names.caption, "", buttons)) {
    case 0: return kWelcomeContinue;
    case 1: return kWelcomeSetup;
    default: return kWelcomeCancel;
  }
}

// Default handles of the editors' own commands.
constexpr std::int32_t kHandleAC = -9, kHandleDC = -1, kHandleLocate = -7, kHandleDatafile = -3, kHandleComment = -5;

std::int32_t OwnHandle(CommandKindId id) {
  switch (id) {
    case CommandKindId::AC: return kHandleAC;
    case CommandKindId::Locate: return kHandleLocate;
    case CommandKindId::Datafile: return kHandleDatafile;
    case CommandKindId::Comment: return kHandleComment;
    default: return kHandleDC;
  }
}

// The option's mask, state and host object. The module nodes, the calibration files and the
// variant's module identity are the settings load's, not wired yet.
session::SessionOptions SessionOptionsFor(OptionContext& c) {
  session::SessionOptions o;
  o.family = c.family;
  o.simulationMask = &c.simulationMask;
  o.operationalState = &c.operationalState;
  o.host = &c.host;
  o.optionId = c.hOption;
  o.ovenType = RegisteredOvenType();
  return o;
}

session::VsmMainSetup MainSetupFor(OptionContext& c) {
  session::VsmMainSetup setup;
  setup.names = c.names;
  setup.folders = c.folders;
  setup.debuggerAttached = c.debuggerAttached;
  setup.byApp = "BYAPP," + c.names.displayName + (c.vantorMode ? ",1.0,1.0" : ",1.0,1.2");
  setup.simulationMask = &c.simulationMask;
  setup.operationalState = &c.operationalState;
  setup.showDebugLog = [&c] {
    c.windows->Show(OptionWindow::DebugLog);
    const std::string item = c.vantorMode ? "&View,VANTOR Debug Log" : "&View,SORBEX Debug Log";
    if (c.menu.debugLog == 0) c.host.AddMenuItem(c.hOption, item, c.menu.debugLog);
  };
  return setup;
}

}  // namespace

std::int32_t TOption::DoInstall(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate) {
  platform::Activation& installState = Services::Get().activation();
  // A fresh context, the state "installing", and the variant from the high half of bSimulate.
  ctx_ = std::make_unique<OptionContext>();
  OptionContext& c = *ctx_;
  uninstalling_ = false;
  c.debuggerAttached = DebuggerAttached();
  installState.SetState(platform::Activation::kInstalling);
  c.operationalState = 1;
  c.hOption = hOption;
  c.hWnd = hWnd;
  c.vantorMode = (static_cast<std::uint32_t>(bSimulate) >> 16) != 0;
  c.names = services::OptionNames::For(c.vantorMode);

  // The platform family from the host program's name, then the folders.
  c.family = services::FamilyFromProgramName(platform::ProgramName());
  c.folders = services::DiscoverFolders(c.family, c.names, Services::Get().settings());

  // The windows' maker, the installation switches of the store, and the loading window.
  const OptionSeams seams = CurrentSeams();
  c.windows = seams.makeWindows ? seams.makeWindows() : std::make_shared<HeadlessWindows>();
  const services::InstallRegistryValues registry = services::ReadInstallRegistryValues(Services::Get().settings(), c.names);
  c.showInstallDialog = registry.showInstallDialog;
  c.enableMhMtDialogs = registry.enableMhMtDialogs;
  c.windows->Create(OptionWindow::Loading, c.vantorMode);
  c.windows->Show(OptionWindow::Loading);

  // The welcome dialog, when the store asks for it: cancel ends the installation here.
  if (c.showInstallDialog) {
    const int choice = ShowWelcome(c.names);
    if (choice == kWelcomeCancel) return 0;
    installState.SetState(platform::Activation::kInitializing);
    if (choice == kWelcomeSetup) {
      // The log does not exist yet; the operator still learns of a missing diagram.
      if (Services::Get().shell().Open(c.folders.setupDiagram) != 0) {
        Services::Get().prompts().Ask(platform::PromptKind::Warning, "Warning", "Unable to open " + c.folders.setupDiagram,
                                      platform::PromptButtons::Ok);
      }
      Services::Get().prompts().Ask(platform::PromptKind::Information, "Information",
                                    "Setup the hardware using diagram", platform::PromptButtons::Ok);
    }
  } else {
    installState.SetState(platform::Activation::kInitializing);
  }

  // The logs, the platform services and the option's windows.
  c.logs = std::make_unique<services::OptionLogs>(c.names, installState, platform::UiDispatcher());
  (void)platform::MsClock();
  // The instrument session with the platform services on every family; the communication
  // library on Kelvra. The bus opens when the main window connects.
  c.session = std::make_unique<session::InstrumentSession>(platform::ProcessClock(), platform::UiDispatcher(), *c.logs,
                                                           SessionOptionsFor(c));
  if (c.family == services::PlatformFamily::Kelvra) {
    c.platformLibraryResult = c.session->Platform().LoadPlatformLibrary(
        services::PlatformLibrary::PathFromSettings(Services::Get().settings(), c.names));
  }
  for (OptionWindow w : {OptionWindow::About, OptionWindow::DebugLog, OptionWindow::StatusLog, OptionWindow::ErrorCount,
                         OptionWindow::Main, OptionWindow::PlatformChannels, OptionWindow::DataMapping,
                         OptionWindow::SeqEditorAC, OptionWindow::SeqEditorDC, OptionWindow::Locate,
                         OptionWindow::CenterSample, OptionWindow::DatafileComment, OptionWindow::DatafileTitle,
                         OptionWindow::SampleProperties, OptionWindow::SeqLocate, OptionWindow::SeqTouchdown,
                         OptionWindow::SeqComment, OptionWindow::SeqDatafile, OptionWindow::SampleWizard}) {
    c.windows->Create(w, c.vantorMode);
  }
  c.main = std::make_unique<session::VsmMain>(*c.session, *c.logs, MainSetupFor(c));

  // Without its own folder the option is not operational.
  std::error_code ec;
  if (!fs::is_directory(c.folders.option, ec)) c.operationalState = 2;

  // Either simulation bit leaves the option not operational. The Vantor variant always simulates its
  // motor.
  c.simulationMask = 0;
  if (bSimulate & kInstallSimulateAll) {
    c.simulationMask = services::kSimAll;
    c.operationalState = 2;
  }
  if (bSimulate & kInstallSimulateBus) {
    c.simulationMask |= c.family == services::PlatformFamily::Kelvra ? services::kSimWholeBus : services::kSimAll;
    c.operationalState = 2;
  }
  if (c.vantorMode) c.simulationMask |= services::kSimMotor;

  // The host's automation object of this family.
  c.host.Reset(CreateHostObject(services::HostProgId(c.family)));
  c.hostConnected = c.host.Connected();

  // The log files and the opening lines.
  const bool rotated = c.logs->NameFilesAndRotate(c.folders);
  c.logs->WriteOpeningLines(rotated, kOptionVersion, c.folders.libraryPath);
  // The store was read before the log existed: a damaged or unusable store is reported now.
  for (const std::string& problem : Services::Get().settings().TakeProblems()) Status(2, problem);
  c.logs->trace.SetSwitches(0);

  // The measurement windows, then the option's own command kinds.
  for (OptionWindow w : {OptionWindow::AcMeasure, OptionWindow::DcMeasure, OptionWindow::MvsField,
                         OptionWindow::MvsTemp, OptionWindow::SampleOffset}) {
    c.windows->Create(w, c.vantorMode);
  }
  c.windows->Hide(OptionWindow::Loading);
  CreateOwnCommands();

  // The menu, the command kinds and each kind's default command, registered with the host.
  AddMenuItems();
  RegisterKinds();
  for (RegisteredKind& kind : c.kinds) {
    if (kind.info == nullptr || kind.handle == 0) continue;
    std::int32_t command = 0;
    GetClassItem(kind.handle, 0, 0, command);
    kind.defaultCommand = command;
    c.host.SetSeqCmdItem(c.hOption, kind.handle, kind.defaultCommand);
  }

  // Installed: the main window with its one-second timer; on Brenvo the option takes the temperature.
  installState.SetState(platform::Activation::kInstalled);
  c.main->StartPoll();
  c.windows->Show(OptionWindow::Main);
  if (c.family == services::PlatformFamily::Brenvo) c.host.SetOptionTempSource(1, c.hOption);
  return 0;
}

void TOption::CreateOwnCommands() {
  OptionContext& c = *ctx_;
  const std::shared_ptr<const sequence::SequenceContext> sequences = MakeSequenceContext(c);
  for (std::size_t i = 0; i < kCommandKinds.size(); ++i) {
    const CommandKindInfo& info = kCommandKinds[i];
    c.kinds[i].info = &info;
    c.kinds[i].commandClass = MakeCommandClass(info.id, sequences);
    if (c.kinds[i].commandClass) continue;
    c.kinds[i].commandClass = std::make_shared<sequence::TextCommandClass>(
        std::string(info.name), c.names.displayName, OwnHandle(info.id), [this](const std::string& name) {
          Status(1, name + " commands cannot run in this version of " + ctx_->names.displayName + ".");
        });
  }
  // The editors' own commands, in the order the editors take them.
  const CommandKindId order[] = {CommandKindId::AC,     CommandKindId::DC,     CommandKindId::MvsField,
                                 CommandKindId::MvsTemp, CommandKindId::Locate, CommandKindId::Locate,
                                 CommandKindId::Datafile, CommandKindId::Comment};
  for (CommandKindId id : order) {
    c.commands.AddOwn(c.kinds[static_cast<std::size_t>(id) - 1].commandClass->Create(nullptr));
  }
}

std::vector<MenuEntry> FixedMenu(OptionContext& c) {
  MenuCommandIds& m = c.menu;
  if (c.vantorMode) {
    return {{"&Measure,VANTOR Susceptibility...", &m.acSusceptibility},
            {"&Measure,VANTOR Datafile Comment...", &m.datafileComment},
            {"&View,VANTOR Status Log", &m.statusLog},
            {"&View,VANTOR Error Count", &m.errorCount},
            {c.names.aboutMenu, &m.about}};
  }
  return {{"&Sample,SORBEX Install/Remove...", &m.installRemove},
          {"&Sample,SORBEX Manual Locate...", &m.manualLocate},
          {"&Measure,SORBEX AC Susceptibility...", &m.acSusceptibility},
          {"&Measure,SORBEX DC Magnetization...", &m.dcMagnetization},
          {"&Measure,SORBEX Center Sample...", &m.centerSample},
          {"&Measure,SORBEX Datafile Comment...", &m.datafileComment},
          {"&View,SORBEX Status Log", &m.statusLog},
          {"&View,SORBEX Error Count", &m.errorCount},
          {c.names.aboutMenu, &m.about}};
}

void TOption::AddMenuItems() {
  OptionContext& c = *ctx_;
  auto add = [&](const std::string& path, std::int32_t& id) { c.host.AddMenuItem(c.hOption, path, id); };
  for (const MenuEntry& entry : FixedMenu(c)) add(entry.path, *entry.id);
  if (!c.vantorMode) return;

  // Directory order differs between file systems; name order is what operators see elsewhere.
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(c.folders.wizards, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && platform::EqualsIgnoreCase(name.substr(name.size() - 4), ".bas")) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  if (found.size() > 100) found.resize(100);
  for (const std::string& name : found) c.wizardMacros.push_back(WizardMacro{name, 0});
  if (c.wizardMacros.empty()) return;
  add("&Utilities,&VANTOR", c.menu.utilitiesMenu);
  add("&Utilities,&VANTOR,&Wizards", c.menu.wizardsMenu);
  for (WizardMacro& macro : c.wizardMacros) {
    add("&Utilities,&VANTOR,&Wizards," + macro.fileName.substr(0, macro.fileName.size() - 4), macro.menuId);
  }
}

void TOption::RegisterKinds() {
  OptionContext& c = *ctx_;
  auto registerKind = [&](RegisteredKind& kind) {
    kind.handle = c.host.RegisterMeasurement(c.hOption, std::string(kind.info->name),
                                             std::string(CommandClassString(*kind.info, c.vantorMode)),
                                             kind.info->registrationNumber);
  };
  for (RegisteredKind& kind : c.kinds) {
    if (!kind.info->needsMhMt && (!c.vantorMode || kind.info->inVantor)) registerKind(kind);
  }
  if (!c.enableMhMtDialogs) return;
  for (RegisteredKind& kind : c.kinds) {
    if (kind.info->needsMhMt) registerKind(kind);
  }
}

}  // namespace sorbex::host
