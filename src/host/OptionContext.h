#pragma once
// Everything an installed option owns: made by Install, released by Uninstall.
#include <array>
#include <functional>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/NotSetValue.h"
#include "host/CommandKinds.h"
#include "services/HostClient.h"
#include "services/OptionFolders.h"
#include "services/OptionLogs.h"
#include "services/OptionNames.h"
#include "host/OptionWindows.h"
#include "services/PlatformServices.h"
#include "services/SystemData.h"
#include "host/WindowMessages.h"
#include "sequence/TCommandList.h"
#include "session/InstrumentSession.h"
#include "session/VsmMain.h"

namespace sorbex::host {

// A worker thread as deactivation sees it: the low 16 bits of the identifier word are nonzero
// while it runs.
struct WorkerThreadRecord {
  std::atomic<std::uint32_t> identifier{0};
  std::atomic<std::int64_t> handle{0};
  bool Running() const { return (identifier.load() & 0xFFFF) != 0; }
};

struct MenuCommandIds {
  std::int32_t installRemove = 0, manualLocate = 0, acSusceptibility = 0, dcMagnetization = 0, centerSample = 0,
               datafileComment = 0, statusLog = 0, debugLog = 0, errorCount = 0, about = 0;
  std::int32_t utilitiesMenu = 0, wizardsMenu = 0;  // Vantor submenus
};

// A menu item the option adds in every installation of its mode, with where its identifier goes.
struct MenuEntry {
  std::string path;
  std::int32_t* id;
};

struct WizardMacro {
  std::string fileName;
  std::int32_t menuId = 0;
};

struct RegisteredKind {
  const CommandKindInfo* info = nullptr;
  std::int32_t handle = 0;          // from RegisterMeasurement, 0 when not registered
  std::int32_t defaultCommand = 0;  // handed to the host with SetSeqCmdItem
  std::shared_ptr<sequence::SequenceCommandClass> commandClass;
};

struct OptionContext {
  std::int32_t hOption = 0;
  std::int32_t hWnd = 0;
  bool vantorMode = false;
  services::OptionNames names;
  services::PlatformFamily family = services::PlatformFamily::None;
  bool debuggerAttached = false;
  std::atomic<std::int32_t> simulationMask{0};  // read by worker threads too
  std::atomic<int> operationalState{1};
  bool showInstallDialog = false;
  bool enableMhMtDialogs = false;

  services::HostClient host;
  bool hostConnected = false;
  std::int32_t platformLibraryResult = 1;  // LoadPlatformLibrary's answer (Kelvra)

  std::shared_ptr<OptionWindows> windows;
  services::OptionFolders folders;
  std::unique_ptr<services::OptionLogs> logs;  // null until installation passes the welcome dialog
  // The running instrument, with the platform services; null until installation has made the logs.
  // Declared after what it uses, so it goes first.
  std::unique_ptr<session::InstrumentSession> session;
  // The main window's model: connection, poll and status. Declared after the session it drives.
  std::unique_ptr<session::VsmMain> main;

  MenuCommandIds menu;
  std::vector<WizardMacro> wizardMacros;
  std::array<RegisteredKind, 7> kinds{};
  sequence::TCommandList commands;

  std::array<WorkerThreadRecord, 5> workers;  // DC run, locate, scan, waveform, thermometer

  std::string currentDatafile;
  std::atomic<bool> measuring{false};

  RegisteredKind* KindOf(std::int32_t hMeasure);
};

// The fixed menu items of the context's mode, in the order installation adds them.
std::vector<MenuEntry> FixedMenu(OptionContext& c);

}  // namespace sorbex::host
