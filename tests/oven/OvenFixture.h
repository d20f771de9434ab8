#pragma once
// An instrument session with an oven on the fixture's private bus and manual clock: the oven
// module's emulator, the host stand-in as the platform (its temperature commands reach the option
// through the family's redirection), and the session's oven supervision.
#include <memory>
#include <string>

#include "cancomm/BoardControl.h"
#include "session/InstrumentSession.h"
#include "sim/host/HostStandIn.h"
#include "sim/modules/OvenEmulator.h"
#include "tests/support/BusFixture.h"

namespace sorbex::temperature::test {

inline constexpr int kOvenNode = 12;
inline constexpr std::int32_t kOptionId = 7;

// The option as the host sees it, reduced to its temperature entry points (what TOption does
// with them: hand them to the session's oven supervision).
class TemperatureOnlyOption final : public host::IOption {
 public:
  explicit TemperatureOnlyOption(session::InstrumentSession& session) : session_(session) {}
  host::HResult GetTemperature(double* t, std::int32_t* status, std::int32_t& value) override {
    double temperature = 0;
    std::int32_t state = 0;
    value = session_.OvenControl().GetTemperature(temperature, state);
    *t = temperature;
    *status = state;
    return host::kOk;
  }
  host::HResult SetTemperature(double t, double rate, std::int32_t approach, std::int32_t& value) override {
    value = session_.OvenControl().SetTemperature(t, rate, approach);
    return host::kOk;
  }
  host::HResult SubmitDatafile(const std::string&, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult CommandMessage(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult Install(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult Uninstall(std::int32_t&) override { return host::kFail; }
  host::HResult Configure(std::int32_t&) override { return host::kFail; }
  host::HResult RunSequenceMeasurement(std::int32_t, const std::string&, std::int32_t&) override { return host::kFail; }
  host::HResult AbortMeasurement(std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult QueryAbort(std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult DestroySeqCmd(std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult ParseCommandString(std::int32_t, std::int32_t, const std::string&, std::int32_t&) override {
    return host::kFail;
  }
  host::HResult GetEditorString(std::int32_t, std::int32_t, std::string&) override { return host::kFail; }
  host::HResult GetFileString(std::int32_t, std::int32_t, std::string&) override { return host::kFail; }
  host::HResult GetToolbarString(std::int32_t, std::int32_t, std::string&) override { return host::kFail; }
  host::HResult EditSeqCommand(std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult GetClassItem(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }
  host::HResult InitParams(std::int32_t, std::int32_t, std::int32_t&) override { return host::kFail; }

 private:
  session::InstrumentSession& session_;
};

class OvenFixture : public bus::test::BusFixture {
 protected:
  OvenFixture() : emulator_(AddEmulator<sim::modules::OvenEmulator>()) { services::HostClient::ResetRedirectsForTest(); }
  ~OvenFixture() override {
    services::HostClient::ResetRedirectsForTest();
    hostObject_->AttachOption(nullptr);
    option_.reset();
    session_.reset();
  }

  // The session of family with its oven found and, when started, installed and redirecting.
  void Start(services::PlatformFamily family, bool install = true) {
    Advance(1);
    session::SessionOptions o;
    o.family = family;
    o.host = &client_;
    o.simulationMask = &mask_;
    o.ovenType = 1;
    o.optionId = kOptionId;
    session_ = std::make_unique<session::InstrumentSession>(platform_.clock(), platform_.dispatcher(), logs_,
                                                            std::move(o));
    option_ = std::make_unique<TemperatureOnlyOption>(*session_);
    hostObject_->AttachOption(option_.get());
    if (family == services::PlatformFamily::Kelvra) {
      ASSERT_EQ(session_->Platform().LoadPlatformLibrary(SORBEX_KELVRACOMM), 0);
    }
    ASSERT_EQ(session_->Connect(), 0);
    oven_ = session_->Oven();
    ASSERT_NE(oven_, nullptr);
    ASSERT_EQ(oven_->CheckForModule(), 0);
    if (install) {
      ASSERT_EQ(session_->OvenControl().Install(false), 0);
    }
  }

  // The clock moved ms in steps, with the callbacks and the dispatcher caught up after each.
  void Run(std::int64_t ms, std::int64_t step = 100) {
    for (std::int64_t done = 0; done < ms; done += step) {
      platform_.clock().Advance(step);
      if (session_ && session_->Connected()) cancomm::WaitCallbacksIdle(session_->Link().Handle());
      platform_.dispatcher().ProcessPending();
    }
  }
  // Runs until done answers true or limitMs passed; true when it did.
  template <typename Done>
  bool RunUntil(Done&& done, std::int64_t limitMs, std::int64_t step = 100) {
    for (std::int64_t t = 0; t < limitMs; t += step) {
      if (done()) return true;
      Run(step, step);
    }
    return done();
  }

  // The host's own temperature command, as each family's host takes it.
  std::int32_t HostSetTemperature(double t, double rate) {
    if (session_->Platform().Family() == services::PlatformFamily::Kelvra) {
      return hostObject_->Platform().Command("TEMP " + std::to_string(t) + " " + std::to_string(rate) + " 0;").failed
                 ? 1
                 : 0;
    }
    std::int32_t approach = 0;
    return hostObject_->SetTemperature(t, rate, approach);
  }
  // The host state the host's sequence waits on.
  std::int32_t HostState() {
    double t = 0;
    std::int32_t state = 0;
    std::int32_t value = 0;
    option_->GetTemperature(&t, &state, value);
    return state;
  }

  std::shared_ptr<sim::HostStandIn> hostObject_ = std::make_shared<sim::HostStandIn>();
  services::HostClient client_{hostObject_};
  std::atomic<std::int32_t> mask_{0};
  sim::modules::OvenEmulator& emulator_;
  std::unique_ptr<session::InstrumentSession> session_;
  std::unique_ptr<TemperatureOnlyOption> option_;
  std::shared_ptr<TOvenHWBase> oven_;
};

}  // namespace sorbex::temperature::test
