// The coilset thermometer on the emulated module: its start, its watch and its fall-back.
#include <gtest/gtest.h>

#include "ThermometerFixture.h"

namespace sorbex::temperature::test {
namespace {

// Status text expected when the coil thermometer gives up for the platform's thermometer. The
// disagreement and fault cases require it exactly when they expect a fall-back, and never
// otherwise.
constexpr const char* kFallback =
    "SORBEX II Thermometer not responding or out of calibration, changing to System thermometer";

class CoilThermometerTest : public ThermometerFixture {};

TEST_F(CoilThermometerTest, StartsAndItsReadingsBecomeTheSampleTemperature) {
  Bring();
  // The coil reads 290 K while the platform stays at 300 K. That is 10 K apart, close enough for
  // the coil to stay in use.
  truth_->kelvin = 290;
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  EXPECT_TRUE(coil_->ThreadRunning());
  EXPECT_EQ(coil_->UserTempChannel(), 26);
  // The mask holds the bit one below the channel number: channel 26 sets bit 25, and 1 << 25 is
  // 33554432.
  EXPECT_EQ(coil_->UserTempMask(), 1 << 25);
  // A successful start registers exactly one redirect at the host.
  EXPECT_EQ(CallsOf("RegisterRedirectEx"), 1);
  // Calibrated, enabled, the bridge on, the magnetoresistance table loaded.
  EXPECT_EQ(Object(0x6800, 9), 1u);
  EXPECT_EQ(Object(0x6802, 10), 1u);
  EXPECT_EQ(Object(0x6101, 2), 4u);

  // The min/max window opens only after the start. It then covers 3000 ms of clock driven through
  // the thermometer's thread.
  tracker_.StartMinMax(0);
  Run(3000);
  const CoilReading reading = coil_->Latest();
  EXPECT_TRUE(reading.inUse);
  EXPECT_TRUE(reading.fresh);
  // The last reading is marked in use and fresh, and it matches the 290 K truth within 0.01 K.
  EXPECT_NEAR(reading.kelvin, 290, 0.01);
  double minimum = 0, maximum = 0, mean = 0;
  ASSERT_EQ(tracker_.StopMinMax(minimum, maximum, mean), 0);
  // The platform reads 300 K: the measurements follow the coil.
  EXPECT_NEAR(mean, 290, 0.01);
  // Ten kelvin of disagreement for 3 s does not make it give up.
  EXPECT_FALSE(coil_->Failed());
}

// The platform reads a settled 300 K.
struct Disagreement {
  double coilK;
  bool fallsBack;
};

class DisagreementTest : public ThermometerFixture, public ::testing::WithParamInterface<Disagreement> {};

TEST_P(DisagreementTest, FallsBackOnlyAfterDisagreeingForLongerThanTheTimeOut) {
  const Disagreement c = GetParam();
  Bring();
  // The coil truth takes the case's value while the platform stays at 300 K. At 361 K the two
  // differ by 61 K, which is about 16.9% of 361 but 20.3% of 300. The case expects no fall-back,
  // so the limit is measured against the coil's reading.
  truth_->kelvin = c.coilK;
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  // Clears the start's status lines, so HasStatus below sees only what the watch posted.
  ClearLogs();
  // Not before the time-out, however long it has disagreed.
  Run(kCoilTempTimeoutMs - 2000);
  EXPECT_FALSE(coil_->Failed());
  // The first run stopped 2 s short of the time-out, so this brings the total to 10 s past it.
  // That margin lets the thread notice the disagreement and give up.
  Run(12000);
  EXPECT_EQ(coil_->Failed(), c.fallsBack);
  EXPECT_EQ(HasStatus(kFallback), c.fallsBack);
  // On fall-back the user temperature channel goes to 0, the redirect is unregistered and the
  // reading is no longer in use. Without a fall-back, all three stay as they were after the start.
  EXPECT_EQ(coil_->UserTempChannel() == 0, c.fallsBack);
  EXPECT_EQ(CallsOf("UnregisterRedirect") > 0, c.fallsBack);
  EXPECT_EQ(coil_->Latest().inUse, !c.fallsBack);
}

// 200 K differs from 300 K by half the coil's reading, and 400 K by a quarter of it; both are
// beyond a fifth. 290 K differs by about 3.4%.
INSTANTIATE_TEST_SUITE_P(Cases, DisagreementTest,
                         ::testing::Values(Disagreement{290, false},   // within a fifth
                                           Disagreement{361, false},   // within a fifth of the coil's reading
                                           Disagreement{200, true},    // a third below
                                           Disagreement{400, true}));  // a third above

TEST_F(CoilThermometerTest, AfterFallingBackTheMeasurementsFollowThePlatform) {
  Bring();
  // 150 K is half the platform's 300 K, far outside the tolerance, so the coil is abandoned once
  // the time-out passes.
  truth_->kelvin = 150;
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  // The limit leaves 5 s beyond the time-out for the watch to notice.
  ASSERT_TRUE(RunUntilFailed(kCoilTempTimeoutMs + 5000));
  // A further second lets the posted status line and revert run on this thread before the
  // measurement window opens.
  Run(1000);
  tracker_.StartMinMax(0);
  Run(3000);
  double minimum = 0, maximum = 0, mean = 0;
  ASSERT_EQ(tracker_.StopMinMax(minimum, maximum, mean), 0);
  // Both the mean and the minimum sit at 300 K, so no reading from the 150 K coil entered the
  // window.
  EXPECT_NEAR(mean, 300, 0.01);
  EXPECT_NEAR(minimum, 300, 0.01);
}

struct FaultCase {
  const char* name;
  bool fallsBack;
};

class ThermometerFaultTest : public ThermometerFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ThermometerFaultTest, AThermometerThatStopsAnsweringFallsBack) {
  const FaultCase c = GetParam();
  Bring();
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  // Two seconds of good readings come first, so the fault interrupts a thermometer that is already
  // in use.
  Run(2000);
  const auto fault = sim::modules::CoilThermometerBridge::FaultNamed(c.name);
  // An unknown name yields an empty optional and stops the test here.
  ASSERT_TRUE(fault.has_value());
  emulator_->SetThermometerFault(*fault);
  ClearLogs();
  // Each fault gets the time-out plus 25 s to cause the fall-back. RunUntilFailed returns false if
  // Failed never became true in that time.
  EXPECT_EQ(RunUntilFailed(kCoilTempTimeoutMs + 25000), c.fallsBack);
  // The status line and the revert are posted to this thread and done here.
  Run(500);
  EXPECT_EQ(HasStatus(kFallback), c.fallsBack);
  // Every case in the table expects a fall-back, so these checks run in each of them.
  if (c.fallsBack) {
    EXPECT_EQ(coil_->UserTempChannel(), 0);
    EXPECT_GT(CallsOf("UnregisterRedirect"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThermometerFaultTest,
                         ::testing::Values(FaultCase{"stale", true}, FaultCase{"NaN", true}, FaultCase{"drift", true}),
                         [](const auto& c) { return CaseName(c.param.name); });

TEST_F(CoilThermometerTest, AThermometerThatNeverAnsweredIsUnhealthy) {
  Bring();
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  // The thermometer is healthy straight after a successful start, before any fault.
  EXPECT_TRUE(coil_->CoilThermometerHealthy());
  // Silent from the start: no process data ever comes.
  emulator_->SetThermometerFault(sim::modules::CoilThermometerBridge::Fault::kStale);
  // Resetting the module's stored thermometer state to its default removes the reading taken
  // during the start. The watch therefore has no process data at all.
  module_->Thermometer.Locked([](bus::ThermometerState& s) { s = bus::ThermometerState{}; });
  Run(kCoilTempTimeoutMs + 1000);
  // Past the time-out with nothing received, the health check fails.
  EXPECT_FALSE(coil_->CoilThermometerHealthy());
}

struct InitFailure {
  const char* what;
  std::function<void(ThermometerFixture&)> arrange;
  const char* status;
};

class InitFailureTest : public ThermometerFixture, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(InitFailureTest, AFailedStartLeavesTheBridgeOffAndThePlatformsThermometer) {
  Bring();
  // The case's arrange step changes the coil data or the emulator after Bring but before the
  // start. The failure therefore happens inside InitCoilThermometer.
  GetParam().arrange(*this);
  ClearLogs();
  // A failed start returns -1, unlike the 0 of a successful one, and leaves no thread and no user
  // temperature channel.
  EXPECT_EQ(coil_->InitCoilThermometer(), -1);
  EXPECT_FALSE(coil_->ThreadRunning());
  EXPECT_EQ(coil_->UserTempChannel(), 0);
  // On a mismatch, prints the case and every posted status text so the actual message can be
  // compared.
  EXPECT_TRUE(HasStatus(GetParam().status)) << GetParam().what << ": " << ::testing::PrintToString(StatusTexts());
  // The object that read 4 after a successful start reads 1 here. The one that read 1 reads 0.
  EXPECT_EQ(Object(0x6101, 2), 1u);
  EXPECT_EQ(Object(0x6800, 9), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitFailureTest,
    ::testing::Values(
        InitFailure{"no calibration",
                    [](ThermometerFixture& f) { f.module_->Coil().ThermCal.clear(); },
                    "SORBEX Coilset thermometer calibration data is missing from the Coil config file."},
        InitFailure{"unreadable calibration",
                    [](ThermometerFixture& f) { f.module_->Coil().ThermCal = "TABLE 25,0,0,#0 1,2"; },
                    "Unable to enable SORBEX thermometer calibration. CAN error = 1"},
        InitFailure{"not a number",
                    [](ThermometerFixture& f) {
                      // The emulator's thermometer reports NaN, which the start rejects with the
                      // status below.
                      f.emulator_->SetThermometerFault(sim::modules::CoilThermometerBridge::Fault::kNaN);
                    },
                    "Invalid SORBEX coilset thermometer temperature = NAN"},
        InitFailure{"no resistance",
                    [](ThermometerFixture& f) { f.truth_->kelvin = 0; },
                    "Invalid SORBEX coilset resistance reading = 0 Ohms, "}),
    [](const auto& c) { return CaseName(c.param.what); });

TEST_F(CoilThermometerTest, AnUnloadableMagnetoresistanceTableStillUsesTheThermometer) {
  Bring();
  // The magnetoresistance calibration becomes unreadable while the thermometer calibration stays
  // valid.
  module_->Coil().MRCal = "$TABLE2D nonsense";
  ClearLogs();
  // The start still succeeds. Only the magnetoresistance correction is skipped, with code -1 in
  // its status.
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  EXPECT_TRUE(HasStatus(
      "Unable to load SORBEX magneto-resistance thermometer calibration [code -1]. MR Correction will not be applied"));
  EXPECT_TRUE(coil_->ThreadRunning());
  EXPECT_EQ(coil_->UserTempChannel(), 26);
  // The object that a normal start sets to 1 stays 0.
  EXPECT_EQ(Object(0x6802, 10), 0u);
}

TEST_F(CoilThermometerTest, AnIndexBeyondTheMaskLeavesTheThermometerUnused) {
  Bring();
  // Just past the top (31), far past it (40) and negative (-1): all lie outside the accepted 1 to
  // 30.
  for (const int ix : {31, 40, -1}) {
    module_->Coil().UserTempIx = ix;
    // Logs are cleared each round, so HasStatus matches only this index's message.
    ClearLogs();
    // This is not an error: the start returns 0 but sets no mask and starts no thread.
    EXPECT_EQ(coil_->InitCoilThermometer(), 0) << ix;
    EXPECT_EQ(coil_->UserTempMask(), 0) << ix;
    EXPECT_FALSE(coil_->ThreadRunning()) << ix;
    EXPECT_TRUE(HasStatus("Coilset thermometer index " + std::to_string(ix) +
                          " is outside 1 to 30: the coil thermometer is not used."));
  }
}

TEST_F(CoilThermometerTest, RedirectResultsOutsideTheHostsCodesReadUnknown) {
  EXPECT_EQ(CoilThermometer::RedirectCodeText(-2), "exception");
  EXPECT_EQ(CoilThermometer::RedirectCodeText(2), "redirect failed");
  EXPECT_EQ(CoilThermometer::RedirectCodeText(3), "unknown");
  EXPECT_EQ(CoilThermometer::RedirectCodeText(-3), "unknown");
  // The most negative int is spelled -2147483647 - 1 because 2147483648 does not fit in an int. It
  // also reads unknown.
  EXPECT_EQ(CoilThermometer::RedirectCodeText(-2147483647 - 1), "unknown");
}

class CancelledStartTest : public ThermometerFixture, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(CancelledStartTest, DeactivationDuringTheStartStartsNoThread) {
  Bring();
  // Deactivation arrives through the messages a wait lets through.
  platform_.clock().AddTimer(GetParam(), 0, [this] { cancelled_ = true; });
  // A cancellation at any of these times makes the start return -1, with no thread, no channel and
  // the object back at 1.
  EXPECT_EQ(coil_->InitCoilThermometer(), -1);
  EXPECT_FALSE(coil_->ThreadRunning());
  EXPECT_EQ(coil_->UserTempChannel(), 0);
  EXPECT_EQ(Object(0x6101, 2), 1u);
}

// In the bridge's settle waits, the calibration's, the reading's and the redirect's.
INSTANTIATE_TEST_SUITE_P(Times, CancelledStartTest, ::testing::Values(50, 350, 1500, 2500, 3500, 4200));

TEST_F(CoilThermometerTest, DeactivationEndsTheRunningThreadAndShutDownRevertsAfterIt) {
  Bring();
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  Run(2000);
  // The context's cancelled callback sees this deactivation through the platform's activation.
  platform_.activation().SetState(platform::Activation::kDeactivated);
  // True when the thread ended within 1000 ms of clock after deactivation.
  EXPECT_TRUE(DriveWorkers([this] { return coil_->ThreadRunning() ? 1 : 0; }, 1000));
  // A shut-down after the thread ended by itself still reverts everything. There is one
  // unregister, the channel is cleared and both objects return to their values from before the
  // start.
  EXPECT_EQ(coil_->ShutDownCoilThermometer(), 0);
  EXPECT_EQ(coil_->UserTempChannel(), 0);
  EXPECT_EQ(CallsOf("UnregisterRedirect"), 1);
  EXPECT_EQ(Object(0x6101, 2), 1u);
  EXPECT_EQ(Object(0x6800, 9), 0u);
}

TEST_F(CoilThermometerTest, ShutDownWhileTheThreadRunsStopsItFirst) {
  Bring();
  ASSERT_EQ(coil_->InitCoilThermometer(), 0);
  Run(1000);
  // The thread is still running when shut-down is called. On return it has stopped, as the next
  // check shows.
  EXPECT_EQ(coil_->ShutDownCoilThermometer(), 0);
  EXPECT_FALSE(coil_->ThreadRunning());
  EXPECT_EQ(coil_->UserTempChannel(), 0);
  EXPECT_EQ(CallsOf("UnregisterRedirect"), 1);
  // A second shut-down has nothing more to revert.
  EXPECT_EQ(coil_->ShutDownCoilThermometer(), 0);
  EXPECT_EQ(CallsOf("UnregisterRedirect"), 1);
}

}  // namespace
}  // namespace sorbex::temperature::test
