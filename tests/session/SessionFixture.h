/*
 * Builds InstrumentSession objects on the bus fixture's virtual bus, manual clock and dispatcher,
 * with a HostStandIn behind a HostClient as the host. PlatformOptions gives the bare options
 * pointing at the fixture's client and simulation mask. InstrumentOptions adds the node numbers
 * from a loaded description and the example calibration files. AdvanceSession moves the clock,
 * waits for the link's callbacks, then runs queued dispatcher work, so anything those callbacks
 * post is handled in the same step.
 */
#pragma once
// A session on the fixture's private virtual bus and manual clock, with the host stand-in as the
// platform.
#include <atomic>
#include <memory>
#include <string>

#include "cancomm/BoardControl.h"
#include "session/InstrumentSession.h"
#include "sim/host/HostStandIn.h"
#include "sim/instrument/VirtualInstrument.h"
#include "tests/support/BusFixture.h"

namespace sorbex::session::test {

// SORBEX_EXAMPLES_DIR is a string literal macro, joined with "/instrument" at compile time.
inline const std::string kExamples = SORBEX_EXAMPLES_DIR "/instrument";

class SessionFixture : public bus::test::BusFixture {
 protected:
  // The options of the example virtual instrument's modules and calibration files.
  SessionOptions InstrumentOptions(const sim::instrument::InstrumentDescription& description) {
    SessionOptions o = PlatformOptions();
    // The motor node goes both into the node map and into the motor's own options.
    o.nodes.motor = o.motor.node = description.motor.node;
    o.nodes.sorbex = description.acModule.node;
    o.motor.configFileName = kExamples + "/Calibration/MOTOR-VM2001.CFG";
    o.acModule.coilFileName = kExamples + "/Calibration/SORBEXCOIL-VC1101.CFG";
    return o;
  }
  SessionOptions PlatformOptions() {
    SessionOptions o;
    o.family = services::PlatformFamily::Brenvo;
    // Sessions keep pointers to client_ and mask_, so these fixture members must outlive every
    // session made here.
    o.host = &client_;
    o.simulationMask = &mask_;
    return o;
  }
  std::unique_ptr<InstrumentSession> Make(SessionOptions options) {
    return std::make_unique<InstrumentSession>(platform_.clock(), platform_.dispatcher(), logs_, std::move(options));
  }
  // As BusFixture::Advance, waiting for the session's callbacks.
  void AdvanceSession(InstrumentSession& session, std::int64_t ms) {
    platform_.clock().Advance(ms);
    // The link handle is only used while connected.
    if (session.Connected()) cancomm::WaitCallbacksIdle(session.Link().Handle());
    platform_.dispatcher().ProcessPending();
  }
  static sim::instrument::InstrumentDescription ExampleDescription() {
    auto loaded = sim::instrument::LoadInstrumentDescription(kExamples + "/instrument.ini");
    // EXPECT rather than ASSERT, so a failed load is recorded but the default description is still
    // returned.
    EXPECT_TRUE(loaded.ok) << loaded.error;
    return loaded.description;
  }

  std::shared_ptr<sim::HostStandIn> hostObject_ = std::make_shared<sim::HostStandIn>();
  services::HostClient client_{hostObject_};
  std::atomic<std::int32_t> mask_{0};
};

}  // namespace sorbex::session::test
