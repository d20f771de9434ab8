#pragma once
// The option installed into the host stand-in and connected to the virtual instrument, as
// `sorbex host --instrument` does it, for a command that then drives the installed option. The
// option tree lives in a scratch folder that goes with the object; the destructor uninstalls.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "InstrumentSetup.h"
#include "RealTimeBus.h"
#include "host/OptionContext.h"
#include "host/IOption.h"
#include "sim/host/HostStandIn.h"
#include "sim/host/OptionLibrary.h"
#include "sim/host/OptionTree.h"
#include "sim/instrument/VirtualInstrument.h"
#include "sim/modules/PlatformControllerEmulator.h"

namespace sorbex::app {

class MeasureHost {
 public:
  // Installs the option live against the instrument, as the host of the program's family (with
  // Tamrix's, its platform controller on the bus beside the instrument's modules). With
  // withOven the instrument has a sample oven on its default node, the session looks for one, and
  // the host hands its temperature commands to the option once the option redirects them. Throws
  // std::runtime_error naming what failed.
  MeasureHost(const InstrumentSetup& setup, std::ostream& out, bool withOven = false);
  ~MeasureHost();
  MeasureHost(const MeasureHost&) = delete;
  MeasureHost& operator=(const MeasureHost&) = delete;

  host::OptionContext& Context() { return *context_; }
  session::InstrumentSession& Session() { return *context_->session; }
  sim::SimulatedPlatform& Platform() { return hostObject_->Platform(); }
  sim::instrument::VirtualInstrument& Instrument() { return *instrument_; }
  host::IOption& Option() { return *option_; }
  // The scratch folder, with the option tree and its data files, stays after the object.
  const std::filesystem::path& Keep() {
    scratch_.Keep();
    return scratch_.Path();
  }
  sim::HostStandIn& HostObject() { return *hostObject_; }

  // Pumps the user-interface thread until the option reports itself ready (the first poll's
  // connection done and OperationalState 0), within limitMs of clock. False otherwise.
  bool WaitReady(std::int64_t limitMs);

 private:
  RealTimeBus realTimeBus_;
  sim::ScratchFolder scratch_;
  std::shared_ptr<sim::HostStandIn> hostObject_ = std::make_shared<sim::HostStandIn>();
  std::unique_ptr<sim::OptionLibrary> library_;
  std::unique_ptr<sim::instrument::VirtualInstrument> instrument_;
  // Tamrix's host has its platform controller on the bus; the option connects to it first.
  std::unique_ptr<sim::modules::PlatformControllerEmulator> controller_;
  std::unique_ptr<host::IOption> option_;
  host::OptionContext* context_ = nullptr;
};

// Runs work on a thread of its own while the user-interface thread goes on pumping (the option's
// poll and posted work), until it ended or limitMs of clock passed; the join then waits for the
// work's own bounded end. True when it ended within the limit.
bool RunOffUiThread(const std::function<void()>& work, std::int64_t limitMs);

}  // namespace sorbex::app
