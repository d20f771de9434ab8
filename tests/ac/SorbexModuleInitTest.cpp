/*
 * AcModuleFixture brings up an emulated module through Bring, optionally with a SorbexEnvironment
 * of hooks and system data. The tests check what Initialize read from the module, what it wrote
 * into the emulator's dictionary and which hooks it called. They also cover its refusal of a
 * foreign or missing module, the harmonics limits, and what Finalize clears.
 */
#include <cstring>

#include "ac/SorbexDictionary.h"
#include "tests/ac/AcModuleFixture.h"

namespace sorbex::ac::test {
namespace {

using sim::modules::ObjectDictionary;

class SorbexInitTest : public AcModuleFixture {};

TEST_F(SorbexInitTest, IdentifiesAndConfiguresTheModule) {
  bool heartbeatStarted = false;
  int monitor = 0;
  SorbexEnvironment env;
  env.hooks.startHeartbeat = [&] { heartbeatStarted = true; };
  env.hooks.selectMonitorOutput = [&](int output) { monitor = output; };
  Bring(std::move(env));
  TSorbexModule& m = *module_;

  EXPECT_EQ(m.DeviceName, "Ostrel SORBEX II Module");
  EXPECT_EQ(m.SoftwareVersion, "1.3.20");
  EXPECT_EQ(m.FwVersion, 10320);
  EXPECT_EQ(m.HarmonicsFW, 10);
  EXPECT_EQ(m.MaxConcurrentHarmonics, 5);
  // With no override, the system's harmonics follow HarmonicsFW.
  EXPECT_EQ(m.SystemData().Harmonics, 10);
  EXPECT_EQ(m.SignalScale, 25);
  // The module's limits replace the configured ones; the coil's B/I went to the module.
  EXPECT_EQ(m.MaxField(), 17);
  EXPECT_EQ(m.MinFrequency(), 10);
  EXPECT_EQ(m.MaxFrequency(), 10000);
  EXPECT_EQ(m.Calibration().SerialNumber, "AC0042");
  EXPECT_DOUBLE_EQ(m.Calibration().maxAmplitude, 17);  // floor(0.085 x 200 x 10) x 0.1
  EXPECT_EQ(m.EmergencyNumbers.line13_17.load(), 2);
  EXPECT_EQ(m.EmergencyNumbers.dspMissing.load(), 3);
  EXPECT_EQ(m.EmergencyNumbers.dspProgramming.load(), 4);
  EXPECT_EQ(m.EmergencyNumbers.stopMeasuring.load(), 5);
  EXPECT_TRUE(heartbeatStarted);
  EXPECT_EQ(monitor, 1);
  // Locked reads the emulator's dictionary under its lock; these entries were set during Bring.
  emulator_->Locked([](ObjectDictionary& d) {
    EXPECT_EQ(d.Unsigned(0x1800, 2), 255u);
    EXPECT_EQ(d.Unsigned(0x1801, 2), 0u);
    EXPECT_EQ(d.Unsigned(0x1802, 2), 0u);
    EXPECT_EQ(d.Unsigned(0x1400, 1), 0x186u);
    EXPECT_EQ(d.Unsigned(0x1400, 2), 255u);
    EXPECT_EQ(d.Unsigned(0x6A00, 3), 60u);  // the line frequency, as it was not configured
    EXPECT_EQ(d.Unsigned(0x6A00, 1), 1u);
    // Both subindices carry the coil's 0.085 that the maxAmplitude figure above multiplies.
    EXPECT_FLOAT_EQ(d.Real32(0x6050, 1), 0.085f);
    EXPECT_FLOAT_EQ(d.Real32(0x6050, 3), 0.085f);
  });
  // The coilset thermometer arrives as process data.
  Advance(1500);
  // 1500 ms gives the coilset thermometer's process data time to arrive after Bring.
  EXPECT_FLOAT_EQ(module_->Thermometer.Snapshot().value, 4.25f);
  EXPECT_EQ(module_->Thermometer.Snapshot().status, 1);
}

TEST_F(SorbexInitTest, RefusesAModuleOfAnotherIdentity) {
  emulator_->SetIdentity("Ostrel Oven Module", "1", "1.0.0");
  Connect();
  TSorbexModule m(link_);
  // The refusal message names node 22 and the device name the module reported.
  EXPECT_EQ(m.Initialize(), kNotIdentifiedStatus);
  EXPECT_TRUE(HasStatus("Module on CAN address 22 (Ostrel Oven Module) is not an SORBEX module"));
}

TEST_F(SorbexInitTest, ReportsAMissingModule) {
  emulator_->PowerOff();
  Connect();
  TSorbexModule m(link_);
  // Only a nonzero result is required; the message names the SearchNode step.
  EXPECT_NE(m.Initialize(), 0);
  EXPECT_TRUE(HasStatus("CAN I/O Error, Unable to initialize SORBEX II module node 22 (SearchNode)"));
}

// More concurrent harmonics than the block's nine slots are held to nine.
TEST_F(SorbexInitTest, HoldsConcurrentHarmonicsToTheBlock) {
  // Written before Bring so that Initialize reads 12.
  emulator_->Locked([](ObjectDictionary& d) { d.SetUnsigned(0x6060, 8, 12); });
  Bring();
  EXPECT_EQ(module_->MaxConcurrentHarmonics, 9);
}

TEST_F(SorbexInitTest, AHarmonicsOverrideWins) {
  services::TSystemData system;
  // The override of 3 replaces the module's 10 in the system data handed over in the environment.
  system.HarmonicOverride = 3;
  SorbexEnvironment env;
  env.systemData = &system;
  Bring(std::move(env));
  EXPECT_EQ(system.Harmonics, 3);
}

TEST_F(SorbexInitTest, FinalizeSilencesTheModule) {
  bool stopped = false;
  SorbexEnvironment env;
  env.hooks.stopHeartbeat = [&] { stopped = true; };
  Bring(std::move(env));
  // A reverse heartbeat is started first so that Finalize(false) has one to stop. Afterwards
  // 0x6005/1 and 0x1800/2 read 0, and the emergency descriptions and calibration list are empty.
  ASSERT_EQ(module_->SendReverseHeartbeat(30), 0);
  EXPECT_EQ(module_->Finalize(false), 0);
  EXPECT_TRUE(stopped);
  emulator_->Locked([](ObjectDictionary& d) {
    EXPECT_EQ(d.Unsigned(0x6005, 1), 0u);
    EXPECT_EQ(d.Unsigned(0x1800, 2), 0u);
  });
  EXPECT_TRUE(module_->EmergencyDescription.empty());
  EXPECT_TRUE(module_->CalibrationList().Empty());
}

}  // namespace
}  // namespace sorbex::ac::test
