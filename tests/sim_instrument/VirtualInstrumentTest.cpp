#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/TestPlatform.h"

namespace sorbex::sim::instrument {
namespace {

class VirtualInstrumentTest : public ::testing::Test {
 protected:
  InstrumentDescription Described(const std::string& acFaults, const std::string& motorFaults) {
    const std::string text = "[AC MODULE]\nFAULTS=" + acFaults + "\n[MOTOR]\nFAULTS=" + motorFaults +
                             "\n[SAMPLE]\nFILE=samples/fixed-moment.ini\nOFFSET=25\n";
    auto loaded = ParseInstrumentDescription(text, "test.ini", SORBEX_EXAMPLES_DIR "/instrument");
    EXPECT_TRUE(loaded.ok) << loaded.error;
    return loaded.description;
  }
  void Advance(std::int64_t ms) { platform_.clock().Advance(ms); }

  platform::TestPlatform platform_;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
};

TEST_F(VirtualInstrumentTest, TheDescribedFileBuildsBothModulesWiredToTheSample) {
  auto loaded = LoadInstrumentDescription(SORBEX_EXAMPLES_DIR "/instrument/instrument.ini");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  VirtualInstrument instrument(loaded.description, *bus_, [] { return 10.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(500);
  ASSERT_NE(instrument.AcModule(), nullptr);
  ASSERT_NE(instrument.Motor(), nullptr);
  EXPECT_EQ(instrument.AcModule()->State(), modules::NmtState::kPreOperational);
  EXPECT_EQ(static_cast<modules::CanSlave&>(*instrument.Motor()).State(), modules::NmtState::kPreOperational);
  // Brenvo's temperature-control module, so a Brenvo host finds every module it looks for.
  ASSERT_NE(instrument.TemperatureControl(), nullptr);
  EXPECT_EQ(instrument.TemperatureControl()->Node(), loaded.description.temperatureControl.node);
  EXPECT_EQ(instrument.TemperatureControl()->State(), modules::NmtState::kPreOperational);
  // The signal model follows the motor: the sample's distance from the coil centre.
  const auto motion = instrument.Motor()->Motion();
  EXPECT_DOUBLE_EQ(instrument.Signal().SampleDeltaMm(motion.centreMm),
                   motion.centreMm + loaded.description.signal.sampleOffsetMm -
                       loaded.description.signal.coilCentreMm);
}

TEST_F(VirtualInstrumentTest, TheMotorPowersUpOffWithTheHolderOnTheFloor) {
  // The driver sets its origin at an off motor's position at once: it must be the floor.
  VirtualInstrument instrument(Described("", ""), *bus_, [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(10);
  EXPECT_EQ(instrument.Motor()->MotorState(), 0);
  EXPECT_EQ(instrument.Motor()->Motion().centreMm, 0);
}

TEST_F(VirtualInstrumentTest, AbsentModulesAreNotBuilt) {
  auto description = Described("", "");
  description.acModule.present = false;
  description.motor.present = false;
  VirtualInstrument instrument(description, *bus_, [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(100);
  EXPECT_EQ(instrument.AcModule(), nullptr);
  EXPECT_EQ(instrument.Motor(), nullptr);
  EXPECT_EQ(instrument.TemperatureControl(), nullptr);  // absent unless described
  EXPECT_FALSE(instrument.ScheduleDrop("ac", 1000));
  EXPECT_FALSE(instrument.ScheduleReturn("motor", 1000));
}

TEST_F(VirtualInstrumentTest, DescribedFaultsAreInjectedAtStart) {
  VirtualInstrument instrument(Described("RAILING", "STALL, FOLLOWING ERROR, ENCODER"), *bus_,
                               [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(500);
  // Both fatal motor emergencies wait in the module's queue; the motor switched itself off.
  EXPECT_EQ(instrument.Motor()->PendingEmergencies(), 2u);
  EXPECT_EQ(instrument.Motor()->MotorState(), 0);
  EXPECT_GT(instrument.StallHeightMm(), 0);
}

TEST_F(VirtualInstrumentTest, ABootLoaderFaultShowsInTheBootStateOfBothModules) {
  VirtualInstrument instrument(Described("BOOT LOADER", "BOOT LOADER"), *bus_, [] { return 300.0; },
                               [] { return 0.0; });
  instrument.PowerOn();
  Advance(500);
  auto bootState = [](modules::CanSlave& slave) {
    return slave.Locked([](modules::ObjectDictionary& d) { return d.Raw(0x2000, 0); });
  };
  EXPECT_EQ(bootState(*instrument.AcModule()), std::vector<std::uint8_t>{1});
  EXPECT_EQ(bootState(*instrument.Motor()), std::vector<std::uint8_t>{1});
}

// Each module leaves the bus and comes back at the clock times asked for, booting again.
TEST_F(VirtualInstrumentTest, ModulesDropOffTheBusAndComeBackAtClockTimes) {
  VirtualInstrument instrument(Described("", ""), *bus_, [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(10);
  const std::int64_t start = platform::MsClock();
  ASSERT_TRUE(instrument.ScheduleDrop("motor", start + 1000));
  ASSERT_TRUE(instrument.ScheduleDrop("ac", start + 2000));
  ASSERT_TRUE(instrument.ScheduleReturn("motor", start + 3000));
  EXPECT_FALSE(instrument.ScheduleDrop("oven", start + 1000));
  modules::CanSlave& motor = *instrument.Motor();
  modules::CanSlave& ac = *instrument.AcModule();
  struct Step {
    std::int64_t atMs;
    bool motorOn;
    bool acOn;
  };
  const Step steps[] = {{999, true, true}, {1000, false, true}, {2000, false, false}, {3000, true, false}};
  for (const Step& step : steps) {
    Advance(start + step.atMs - platform::MsClock());
    SCOPED_TRACE(step.atMs);
    EXPECT_EQ(motor.Powered(), step.motorOn);
    EXPECT_EQ(ac.Powered(), step.acOn);
  }
  Advance(1);
  EXPECT_EQ(motor.State(), modules::NmtState::kPreOperational);
  EXPECT_EQ(ac.State(), modules::NmtState::kInitialising);
  EXPECT_EQ(instrument.Module("motor"), &motor);
}

}  // namespace
}  // namespace sorbex::sim::instrument
