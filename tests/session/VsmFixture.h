#pragma once
// The main window's model over a session on the virtual instrument, with the option's folder as an
// installation leaves it: the settings file and the instrument's calibration files.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "SessionFixture.h"
#include "services/OptionFolders.h"
#include "session/VsmMain.h"

namespace sorbex::session::test {

// The settings that name the example instrument's coil and motor.
inline const std::string kInstrumentSettings = "COIL SERIAL=VC1101\nMOTOR SERIAL=VM2001\n";

// The network state of an emulated module.
inline sim::modules::NmtState Nmt(sim::modules::CanSlave& module) { return module.State(); }

class VsmFixture : public SessionFixture {
 protected:
  ~VsmFixture() override {
    main_.reset();
    session_.reset();
    instrument_.reset();
  }

  // The folder tree with settingsText as the settings file.
  void WriteOptionFolder(const std::string& settingsText) {
    folders_ = services::BuildFolders(dir_.string() + "/", names_);
    for (const std::string& folder : {folders_.system, folders_.calibration, folders_.logFiles}) {
      std::filesystem::create_directories(folder);
    }
    // The Vantor variant reads the same coil under its own file name.
    const std::string coil = names_.vantorMode ? "VANTORCOIL-VC1101.CFG" : "SORBEXCOIL-VC1101.CFG";
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"MOTOR-VM2001.CFG", "MOTOR-VM2001.CFG"},
                                   {"SORBEXCOIL-VC1101.CFG", coil}}) {
      std::filesystem::copy_file(kExamples + "/Calibration/" + from, folders_.calibration + to,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::ofstream(folders_.settingsFile) << settingsText;
  }

  // Powers the instrument (when given) and makes the session and the model; the poll is not armed.
  void Start(const sim::instrument::InstrumentDescription* description, const std::string& settingsText,
             std::int32_t mask = 0) {
    WriteOptionFolder(settingsText);
    if (description) {
      // The coilset thermometer and the platform's own read the same chamber, as they do on an
      // instrument: the option gives up on a coil thermometer that disagrees with the platform.
      instrument_ = std::make_unique<sim::instrument::VirtualInstrument>(
          *description, *bus_,
          [host = hostObject_] {
            double kelvin = 0;
            std::int32_t status = 0;
            host->Platform().GetTemperature(kelvin, status);
            return kelvin;
          },
          [] { return 0.0; });
      instrument_->PowerOn();
    }
    mask_ = mask;
    SessionOptions options = PlatformOptions();
    options.operationalState = &operationalState_;
    session_ = Make(std::move(options));
    VsmMainSetup setup;
    setup.names = names_;
    setup.folders = folders_;
    setup.byApp = "BYAPP," + names_.displayName + ",1.0,1.2";
    setup.simulationMask = &mask_;
    setup.operationalState = &operationalState_;
    main_ = std::make_unique<VsmMain>(*session_, logs_, std::move(setup));
  }

  // One poll period on the clock, with the callbacks and the dispatcher caught up.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) AdvanceSession(*session_, VsmMain::kPollMs);
  }
  // Arms the poll and runs its first tick: the initialisation.
  void Initialize() {
    main_->StartPoll();
    Tick();
  }

  services::OptionFolders folders_;
  std::unique_ptr<sim::instrument::VirtualInstrument> instrument_;
  std::unique_ptr<InstrumentSession> session_;
  std::unique_ptr<VsmMain> main_;
};

}  // namespace sorbex::session::test
