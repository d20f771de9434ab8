// The simulated platform's motions on the manual clock, at the times the model documents.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/TestPlatform.h"
#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {
namespace {

struct TemperatureStep {
  std::int64_t seconds;
  std::int32_t status;
  double kelvin;  // NAN: only the status is checked
};

class PlatformModel : public ::testing::Test {
 protected:
  // Advances the manual clock by the gap from now to the given second. Steps must be listed in
  // rising time.
  void AdvanceTo(std::int64_t seconds) { clock.clock().AdvanceUs(seconds * 1'000'000 - clock.clock().NowUs()); }

  // Walks the clock through the steps; with above, every reading must stay above it.
  template <std::size_t N>
  void ExpectTemperatures(const TemperatureStep (&steps)[N], double above = -INFINITY) {
    for (const auto& s : steps) {
      AdvanceTo(s.seconds);
      double t = 0;
      std::int32_t status = 0;
      sim.GetTemperature(t, status);
      EXPECT_EQ(status, s.status) << s.seconds << " s";
      EXPECT_GT(t, above) << s.seconds << " s";
      if (!std::isnan(s.kelvin)) {
        EXPECT_NEAR(t, s.kelvin, 1e-9) << s.seconds << " s";
      }
    }
  }

  platform::TestPlatform clock;
  SimulatedPlatform sim;
};


TEST_F(PlatformModel, TemperatureTo10KAt5KPerMinutePassesChasingNearAndStable) {
  ASSERT_EQ(sim.SetTemperature(10, 5, 0), 0);
  // The ramp from 300 K to 10 K at 5 K/min takes 58 min, arriving at 3480 s. At 1/12 K/s it enters
  // 0.5 K of the set point at 3474 s, which the 3473 s and 3475 s steps straddle. The change to
  // status 1 falls between 3509 s and 3510 s.
  const TemperatureStep steps[] = {{0, 6, 300},      {60, 6, 295},     {3473, 6, NAN}, {3475, 5, NAN},
                                   {3480, 5, 10},    {3509, 5, 10},    {3510, 1, 10},  {4000, 1, 10}};
  ExpectTemperatures(steps);
}

TEST_F(PlatformModel, NoOvershootApproachRampsThenClosesInAtFirstOrder) {
  ASSERT_EQ(sim.SetTemperature(10, 5, 1), 0);
  // The ramp ends 5 K short at 3420 s; then 5 K x exp(-t / 60 s), inside the 0.5 K band at 3558.2 s.
  const TemperatureStep steps[] = {{0, 6, 300},
                                   {60, 6, 295},
                                   {3420, 6, 15},
                                   {3480, 6, 10 + 5 * std::exp(-1.0)},
                                   {3558, 6, NAN},
                                   {3559, 5, NAN},
                                   {3588, 5, NAN},
                                   {3589, 1, NAN},
                                   {4020, 1, 10 + 5 * std::exp(-10.0)}};
  // The bound of 10 K makes every reading stay above the set point.
  ExpectTemperatures(steps, 10);  // never crosses the set point
}

TEST_F(PlatformModel, NoOvershootApproachOfAShortStepIsFirstOrderFromTheStart) {
  // 280 K at 50 K/min takes 336 s, so the platform is stable at 10 K... at 20 K by 400 s.
  ASSERT_EQ(sim.SetTemperature(20, 50, 0), 0);
  AdvanceTo(400);
  ASSERT_EQ(sim.Read().temperatureStatus, 1);
  // With mode 1 and a step of only 2 K, the approach is first order from the start: 22 − 2e⁻¹
  // after the 60 s time constant.
  ASSERT_EQ(sim.SetTemperature(22, 5, 1), 0);  // 2 K, less than the 5 K the ramp leaves
  AdvanceTo(460);
  EXPECT_NEAR(sim.Read().temperature, 22 - 2 * std::exp(-1.0), 1e-9);
  // The 0.5 K band is reached when 2·e^(−t/60) = 0.5, i.e. t = 60·ln 4 ≈ 83.2 s. That is 483.2 s,
  // between the 483 s and 484 s checks.
  AdvanceTo(483);  // 60 s x ln 4 = 83.2 s to the 0.5 K band
  EXPECT_EQ(sim.Read().temperatureStatus, 6);
  AdvanceTo(484);
  EXPECT_EQ(sim.Read().temperatureStatus, 5);
}

struct NonFiniteCase {
  const char* name;
  std::int32_t (*set)(SimulatedPlatform&);
};

TEST_F(PlatformModel, NonFiniteSetPointsAndRatesAreRefusedAtEveryEntry) {
  // The same non-finite values are tried through the direct setters and the text commands; every
  // entry must return nonzero.
  const NonFiniteCase cases[] = {
      {"temperature rate NaN", [](SimulatedPlatform& p) { return p.SetTemperature(10, NAN, 0); }},
      {"temperature rate infinite", [](SimulatedPlatform& p) { return p.SetTemperature(10, INFINITY, 0); }},
      {"temperature NaN", [](SimulatedPlatform& p) { return p.SetTemperature(NAN, 5, 0); }},
      {"field rate NaN", [](SimulatedPlatform& p) { return p.SetField(1000, NAN, 0, 0); }},
      {"field rate infinite", [](SimulatedPlatform& p) { return p.SetField(1000, -INFINITY, 0, 0); }},
      {"field NaN", [](SimulatedPlatform& p) { return p.SetField(NAN, 100, 0, 0); }},
      {"FIELD text", [](SimulatedPlatform& p) { return p.Command("FIELD 1000 nan 0 0").errorCode; }},
      {"TEMP text", [](SimulatedPlatform& p) { return p.Command("TEMP 10 inf 0").errorCode; }},
  };
  for (const NonFiniteCase& c : cases) {
    EXPECT_NE(c.set(sim), 0) << c.name;
  }
  // Ten seconds later nothing has moved: 300 K and 0 field, both with status 1.
  AdvanceTo(10);
  const PlatformReading r = sim.Read();
  EXPECT_EQ(r.temperature, 300);
  EXPECT_EQ(r.temperatureStatus, 1);
  EXPECT_EQ(r.field, 0);
  EXPECT_EQ(r.fieldStatus, 1);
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
  // At 100 Oe/s the field reaches 500 at 5 s and 1000 at 10 s, where mode 0 reports status 1.
  for (const Step& s : {Step{0, 0, 6}, Step{5, 500, 6}, Step{10, 1000, 1}}) {
    AdvanceTo(s.seconds);
    EXPECT_EQ(sim.Read().field, s.field) << s.seconds;
    EXPECT_EQ(sim.Read().fieldStatus, s.status) << s.seconds;
  }
  // Mode 1 runs from 1000 to −1000 and passes 500 at 15 s and −500 at 25 s. It ends at −1000 at 30
  // s with status 4, reporting 7 and 6 on the way.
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
  // The asked 10000 Oe/s is held to 200 Oe/s, so after 5 s the field is at 1000 Oe.
  EXPECT_EQ(sim.Read().field, 1000);
}

TEST_F(PlatformModel, ChamberCodesMoveThroughTheirTransitions) {
  struct Case {
    std::int32_t code;
    std::int32_t moving;
    std::int64_t seconds;
    std::int32_t settled;
  };
  // Each case starts at the current clock second. The module reports the moving state until one
  // second before its time and the settled state from then on, with the pressure that belongs to
  // the settled state.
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
  // Code 2 is refused with 1.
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
  // Clearing the forced field status brings back the model's status, 1.
  sim.ForceFieldStatus(std::nullopt);
  EXPECT_EQ(sim.Read().fieldStatus, 1);
}

}  // namespace
}  // namespace sorbex::sim

namespace sorbex::sim {
namespace {

// Where the platform stood each time a new set point took over: a ramp's turning points.
TEST_F(PlatformModel, CourseListenerHearsEveryTurningPoint) {
  std::vector<std::pair<double, double>> heard;
  // The listener hears the temperature and field at the moment each accepted set point takes over.
  sim.SetCourseListener([&heard](double kelvin, double oersted) { heard.emplace_back(kelvin, oersted); });
  sim.SetField(1000, 100, 0, 0);  // from 0, turns after 5 s at 500 Oe
  AdvanceTo(5);
  // Two seconds into a 100 Oe/s ramp down from 500 Oe, the field stands at 300 Oe; one second
  // later it is at 200 Oe.
  sim.SetField(-1000, 100, 0, 0);  // turns again 2 s later at 300 Oe
  AdvanceTo(7);
  EXPECT_FALSE(sim.Command("FIELD 0 100 0 1").failed);
  AdvanceTo(8);
  // 30 K/min is 0.5 K/s, so one second later the temperature has fallen from 300 K to 299.5 K
  // while the field has reached 100 Oe.
  sim.SetTemperature(250, 30, 0);  // 0.5 K/s: 299.5 K after a second
  AdvanceTo(9);
  EXPECT_FALSE(sim.Command("TEMP 300 10 0").failed);
  EXPECT_EQ(sim.SetField(1e9, 100, 0, 0), 1);  // refused: no new course
  // Text commands count like direct calls; the refused 1e9 Oe set point adds no entry.
  const std::vector<std::pair<double, double>> expected{{300, 0}, {300, 500}, {300, 300}, {300, 200}, {299.5, 100}};
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(heard[k].first, expected[k].first, 1e-9) << k;
    EXPECT_NEAR(heard[k].second, expected[k].second, 1e-9) << k;
  }
  // An empty listener stops the callbacks, so the last SetField adds nothing.
  sim.SetCourseListener({});
  sim.SetField(0, 100, 0, 0);
  EXPECT_EQ(heard.size(), expected.size());
}

}  // namespace
}  // namespace sorbex::sim
