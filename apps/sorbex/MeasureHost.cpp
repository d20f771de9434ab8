/*
 * Builds and tears down a live installation of the option against the virtual instrument. The
 * constructor works in a fixed order: fit the option tree in a scratch folder, write the settings
 * the option reads, supply scripted prompts and headless windows, register the host object, start
 * the instrument (with a platform controller or oven when asked), then install the option and take
 * its context. Each failure along the way throws. The destructor undoes these steps in reverse,
 * and WaitReady and RunOffUiThread keep the user-interface thread pumping while waiting.
 */
#include "MeasureHost.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>
#include <stdexcept>

#include "HostInstrument.h"
#include "cancomm/BoardControl.h"
#include "cancomm/CanMaster.h"
#include "cancomm/VirtualBus.h"
#include "platform/RealClock.h"
#include "host/OptionWindows.h"
#include "host/TOption.h"
#include "platform/MemorySettingsStore.h"
#include "platform/ScriptedPrompts.h"
#include "platform/ProcessIdentity.h"
#include "platform/Services.h"
#include "services/OptionFolders.h"
#include "services/OptionNames.h"
#include "sim/modules/OvenEmulator.h"

#ifndef SORBEX_EXAMPLES_DIR
#define SORBEX_EXAMPLES_DIR "examples"
#endif

namespace sorbex::app {

MeasureHost::MeasureHost(const InstrumentSetup& setup, std::ostream& out, bool withOven)
    : scratch_("sorbex-measure-") {
  const services::OptionNames names = services::OptionNames::For(false);
  sim::InstallOptionTree(SORBEX_EXAMPLES_DIR, scratch_.Path() / names.shortName);
  const std::string base = scratch_.Path().string() + "/";
  const services::OptionFolders folders = services::BuildFolders(base, names);
  out << FitOptionTree(setup, folders, names);

  auto& services = platform::Services::Get();
  // The store's two files live in the scratch folder, so the settings go with it.
  auto store = std::make_shared<platform::FileSettingsStore>(base + "machine.store", base + "user.store");
  services.SetSettings(store);
  const std::string config = "SOFTWARE\\Ostrel\\" + names.shortName + "\\Configuration";
  // Without the host's path the option would quietly fall back to the default folders. The virtual
  // instrument's machine has the sweep commands switched on.
  const services::PlatformFamily family = services::FamilyFromProgramName(platform::ProgramName());
  // All three writes must succeed; the first failure skips the rest and throws, naming the machine
  // store's file.
  if (!store->Write(platform::Hive::Machine, services::AppPathsKey(family), "Path",
                    platform::StoredValue::String(base + "Meridan")) ||
      !store->Write(platform::Hive::Machine, config, "ShowInstallDialog", platform::StoredValue::Integer(0)) ||
      !store->Write(platform::Hive::Machine, config, "EnableMhMtDialogs", platform::StoredValue::Integer(1))) {
    throw std::runtime_error("Unable to write the settings store " + store->FileOf(platform::Hive::Machine));
  }
  // No one answers a prompt here: the scripted prompts answer each with its default.
  services.SetPrompts(std::make_shared<platform::ScriptedPrompts>());
  auto windows = std::make_shared<host::HeadlessWindows>();
  host::SetOptionSeams(host::OptionSeams{[windows] { return windows; }});

  library_ = std::make_unique<sim::OptionLibrary>(sim::OptionLibrary::DefaultPath());
  host::HostRegistration registration;
  for (const char* progId : {"ZV.MERIDAN.KELVRA.1", "ZV.MERIDAN.TAMRIX.1", "ZV.MERIDAN.BRENVO.1"}) {
    // Each progId hands out the same host object, captured by value so that the registration keeps
    // it alive.
    registration.progIds[progId] = [host = hostObject_] { return host; };
  }
  registration.ovenType = withOven ? 1 : 0;
  library_->RegisterHost(registration);
  // Only this family gets the controller; it is powered on before the instrument starts.
  if (family == services::PlatformFamily::Tamrix) {
    controller_ = std::make_unique<sim::modules::PlatformControllerEmulator>(cancomm::VirtualBus::ProcessBus()->Open());
    controller_->PowerOn();
  }
  instrument_ = StartHostInstrument(setup, hostObject_->SharedPlatform(), {}, {});
  if (withOven) {
    // The oven loses its heat to the sample chamber, whose temperature is the platform's.
    instrument_->AddOven(*cancomm::VirtualBus::ProcessBus(), sim::modules::OvenEmulator::kNode,
                         [platform = hostObject_->SharedPlatform()] { return platform->Read().temperature; });
  }
  option_ = library_->CreateOption();
  std::int32_t value = -1;
  // A live option: nothing simulated, the instrument answers on the bus.
  if (option_->Install(100, 1, 0, value) != host::kOk || value != 0) {
    throw std::runtime_error("The option did not install (" + std::to_string(value) + ")");
  }
  auto* installed = dynamic_cast<host::TOption*>(option_.get());
  context_ = installed != nullptr ? installed->Context() : nullptr;
  if (context_ == nullptr || !context_->session || !context_->main || !context_->logs) {
    throw std::runtime_error("The option is not installed far enough to connect");
  }
  if (withOven) hostObject_->AttachOption(option_.get());
}

MeasureHost::~MeasureHost() {
  if (option_) {
    // The status callback is cleared first, so no label reaches an observer that may already be
    // gone during uninstall.
    if (context_ != nullptr && context_->logs) context_->logs->statusLine.SetLabelChanged({});
    std::int32_t value = 0;
    // The option shuts its oven down and gives the host its temperature back as it goes; the
    // host reads its own from then on.
    option_->Uninstall(value);
    hostObject_->AttachOption(nullptr);
    option_.reset();
  }
  // The instrument and controller go only after the option has uninstalled.
  instrument_.reset();
  controller_.reset();
}

bool MeasureHost::WaitReady(std::int64_t limitMs) {
  platform::Dispatcher& ui = platform::UiDispatcher();
  const std::int64_t end = platform::MsClock() + limitMs;
  for (;;) {
    // Readiness needs the poll running. An operationalState of 0 is ready and 2 ends the wait; any
    // other value keeps waiting in 50 ms pumps until the limit passes or the poll stops.
    const bool polling = context_->main->Tag() == session::PollTag::Running;
    if (polling && context_->operationalState.load() == 0) return true;
    // The initialisation ended without the instrument: not operational.
    if (polling && context_->operationalState.load() == 2) return false;
    if (platform::MsClock() >= end || context_->main->Tag() == session::PollTag::Stopped) return false;
    ui.PumpWait(50);
  }
}

bool RunOffUiThread(const std::function<void()>& work, std::int64_t limitMs) {
  std::atomic<bool> done{false};
  {
    // The jthread joins at the end of this block, so the work has finished before the function
    // returns and its captured references stay valid.
    std::jthread worker([&] {
      work();
      done.store(true, std::memory_order_release);
    });
    const std::int64_t end = platform::MsClock() + limitMs;
    while (!done.load(std::memory_order_acquire) && platform::MsClock() < end) platform::UiDispatcher().PumpWait(20);
  }
  return done.load(std::memory_order_acquire);
}

}  // namespace sorbex::app
