// The simulated platform's motions on the manual clock, at the times the model documents.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/TestPlatform.h"
#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {
namespace {

class PlatformModel : public ::testing::Test {
 protected:
  void AdvanceTo(std::int64_t seconds) { clock.clock().AdvanceUs(seconds * 1'000'000 - clock.clock().NowUs()); }

  platform::TestPlatform clock;
  SimulatedPlatform sim;
};

struct TemperatureStep {
  std::int64_t seconds;
  std::int32_t status;
  double kelvin;  // NAN: only the status is checked
};

TEST_F(PlatformModel, TemperatureTo10KAt5KPerMinutePassesChasingNearAndStable) {
  ASSERT_EQ(sim.SetTemperature(10, 5, 0), 0);
  const TemperatureStep steps[] = {{0, 6, 300},      {60, 6, 295},     {3473, 6, NAN}, {3475, 5, NAN},
                                   {3480, 5, 10},    {3509, 5, 10},    {3510, 1, 10},  {4000, 1, 10}};
  for (const auto& s : steps) {
    AdvanceTo(s.seconds);
    double t = 0;
    std::int32_t status = 0;
    sim.GetTemperature(t, status);
    EXPECT_EQ(status, s.status) << s.seconds << " s";
    if (!std::isnan(s.kelvin)) {
      EXPECT_NEAR(t, s.kelvin, 1e-9) << s.seconds << " s";
    }
  }
}

TEST_F(PlatformModel, ATemperatureOutsideTheLimitsIsRefused) {
  EXPECT_EQ(sim.SetTemperature(0.5, 5, 0), 1);
  EXPECT_EQ(sim.SetTemperature(NAN, 5, 0), 1);
  EXPECT_EQ(sim.Read().temperatureStatus, 1);
}

TEST_F(PlatformModel, FieldRampsLinearlyAndSettlesByMode) {
  struct Step {
    std::int64_t seconds;
    double field;
    std::int32_t status;
  };
  ASSERT_EQ(sim.SetField(1000, 100, 0, 0), 0);
  for (const Step& s : {Step{0, 0, 6}, Step{5, 500, 6}, Step{10, 1000, 1}}) {
    AdvanceTo(s.seconds);
    EXPECT_EQ(sim.Read().field, s.field) << s.seconds;
    EXPECT_EQ(sim.Read().fieldStatus, s.status) << s.seconds;
  }
  ASSERT_EQ(sim.SetField(-1000, 100, 0, 1), 0);  // driven
  for (const Step& s : {Step{15, 500, 7}, Step{25, -500, 6}, Step{30, -1000, 4}}) {
    AdvanceTo(s.seconds);
    EXPECT_EQ(sim.Read().field, s.field) << s.seconds;
    EXPECT_EQ(sim.Read().fieldStatus, s.status) << s.seconds;
  }
  EXPECT_EQ(sim.SetField(80000, 100, 0, 0), 1);
}

TEST_F(PlatformModel, FieldRateIsHeldWithinTheMagnetLimits) {
  sim.SetMagnetLimits(90000, 200, 150);  // a maximum below the minimum keeps the minimum
  sim.SetField(2000, 10000, 0, 0);
  AdvanceTo(5);
  EXPECT_EQ(sim.Read().field, 1000);
}

TEST_F(PlatformModel, ChamberCodesMoveThroughTheirTransitions) {
  struct Case {
    std::int32_t code;
    std::int32_t moving;
    std::int64_t seconds;
    std::int32_t settled;
  };
  for (const Case& c : {Case{1, 4, 40, 1}, Case{11, 4, 120, 1}, Case{4, 5, 20, 2}, Case{5, 6, 60, 7}}) {
    const std::int64_t start = clock.clock().NowUs() / 1'000'000;
    ASSERT_EQ(sim.SetChamber(c.code), 0) << c.code;
    std::int32_t state = 0;
    sim.GetChamber(state);
    EXPECT_EQ(state, c.moving) << c.code;
    AdvanceTo(start + c.seconds - 1);
    sim.GetChamber(state);
    EXPECT_EQ(state, c.moving) << c.code;
    AdvanceTo(start + c.seconds);
    sim.GetChamber(state);
    EXPECT_EQ(state, c.settled) << c.code;
    double pressure = 0;
    std::int32_t status = 0;
    EXPECT_EQ(sim.GetPressure(pressure, status), 1);
    EXPECT_EQ(pressure, ChamberPressure(c.settled));
  }
  EXPECT_EQ(sim.SetChamber(2), 1);
}

TEST_F(PlatformModel, FaultLeversReplaceTheModelsAnswers) {
  sim.SetTemperatureNotANumber(true);
  sim.ForceFieldStatus(12);
  sim.ForceChamberState(15);
  const PlatformReading r = sim.Read();
  EXPECT_TRUE(std::isnan(r.temperature));
  EXPECT_EQ(r.fieldStatus, 12);
  EXPECT_EQ(r.chamber, 15);
  sim.ForceFieldStatus(std::nullopt);
  EXPECT_EQ(sim.Read().fieldStatus, 1);
}

}  // namespace
}  // namespace sorbex::sim
