/*
 * Tests the simulated AC module. It checks the amplitude model over temperature, field, measure
 * type and drive, and how SimulateSorbexBlock spreads one amplitude over two channels, a single
 * random draw and the harmonic slots. Through AcModuleFixture in simulation mode, it checks that a
 * TSorbexModule answers without the bus: set points go into the process-wide SimulationTable, and
 * the reported signal depends on the motor's position. The last test walks the parameter
 * dictionary up to its -1 terminator and expects each parameter to appear exactly once.
 */
#include <cmath>
#include <complex>
#include <set>

#include "ac/SorbexDictionary.h"
#include "ac/SorbexSimulation.h"
#include "bus/SimulationTable.h"
#include "tests/ac/AcModuleFixture.h"

namespace sorbex::ac::test {
namespace {

// Used only to turn the expected phases from degrees into radians.
constexpr double kPi = 3.14159265358979323846;

TEST(SorbexSimulation, ModelAmplitudeOverTemperatureAndField) {
  struct Case {
    double t, h;
    int type;
    double drive, expected;
  };
  // The first and last rows share an expected value. At 300 K and zero field, an AC run at drive
  // 250 is scaled by 250 / 250 = 1, so it matches the DC run with drive 0.
  const Case cases[] = {
      {300, 0, 2, 0, 0.0002854656832868261},
      {10, 5000, 1, 5, 0.0003215914502793716},
      {2, -20000, 2, 0, -0.01207353891968717},  // a negative field negates the signal
      {300, 0, 1, 250, 0.0002854656832868261},  // AC scales with drive / 250
  };
  for (const Case& c : cases) {
    SimulationInputs in;
    in.temperature = c.t;
    in.field = c.h;
    in.measureType = c.type;
    in.drive = c.drive;
    // A tolerance of 1e-15 pins the model's arithmetic to the last digits, and the streamed
    // temperature and field name the row that failed.
    EXPECT_NEAR(SimulatedAmplitude(in), c.expected, 1e-15) << c.t << " K " << c.h << " Oe";
  }
}

TEST(SorbexSimulation, PointTypesScaleTheChannelsAtTheModelsPhase) {
  SimulationInputs in;
  in.measureType = 1;
  in.drive = 250;
  in.resultNumber = 7;
  in.numSamples = 40;
  const double a = SimulatedAmplitude(in);
  // Point type 8 lies past the eight factor entries, and ix expects it to fall back to entry 0.
  for (int p = 0; p <= 8; ++p) {
    SCOPED_TRACE(p);
    in.pointType = p;
    // The next test's two draws, 0.0 and 0.999, fit a magnitude scale of 1 + (draw − 0.5) / 1000.
    // A draw of 0.5 therefore leaves the amplitude unscaled.
    const TSorbexDataBlock b = SimulateSorbexBlock(in, 0.5);
    const std::size_t ix = p <= 7 ? static_cast<std::size_t>(p) : 0;
    // The AC phase is -90.1°, so the in-phase part is about -0.0017 × a and the quadrature part
    // about -a before the channel factor.
    const double phase = -90.1 * kPi / 180;
    EXPECT_NEAR(b.InPhaseVoltage, a * std::cos(phase) * kSimChannel1Factor[ix], 1e-10);
    EXPECT_NEAR(b.QuadVoltage, a * std::sin(phase) * kSimChannel1Factor[ix], 1e-10);
    EXPECT_NEAR(b.InPhaseVoltageCh2, a * std::cos(phase) * kSimChannel2Factor[ix], 1e-10);
    EXPECT_NEAR(b.QuadVoltageCh2, a * std::sin(phase) * kSimChannel2Factor[ix], 1e-10);
    // The result number and the sample count pass straight through into the block.
    EXPECT_EQ(b.resultSequenceNum, 7);
    EXPECT_EQ(b.numSamples, 40);
  }
  // DC: the phase is 85 degrees and channel 2 stays empty.
  in.measureType = 2;
  const TSorbexDataBlock dc = SimulateSorbexBlock(in, 0.5);
  // atan2 recovers the block's phase in degrees from its two channel-1 components.
  EXPECT_NEAR(std::atan2(dc.QuadVoltage, dc.InPhaseVoltage) * 180 / kPi, 85, 1e-4);
  EXPECT_EQ(dc.InPhaseVoltageCh2, 0);
}

// One random draw per result: the twenty samples are equal and their spread is nil.
TEST(SorbexSimulation, OneDrawPerResultLeavesNoSpread) {
  SimulationInputs in;
  in.gain = 1;
  const double a = SimulatedAmplitude(in);
  const TSorbexDataBlock low = SimulateSorbexBlock(in, 0.0);
  const TSorbexDataBlock high = SimulateSorbexBlock(in, 0.999);
  // Draw 0.0 gives a scale of 1 − 0.0005, and draw 0.999 gives 1 + 0.000499.
  EXPECT_NEAR(std::hypot(low.InPhaseVoltage, low.QuadVoltage), a * (1 - 0.0005), 1e-9);
  EXPECT_NEAR(std::hypot(high.InPhaseVoltage, high.QuadVoltage), a * (1 + 0.000499), 1e-9);
  EXPECT_LT(low.InPhaseStdDev, 1e-9);
  EXPECT_LT(low.QuadStdDev, 1e-9);
}

TEST(SorbexSimulation, HarmonicsFillSlotsInOrder) {
  SimulationInputs in;
  in.measureType = 1;
  in.drive = 100;
  in.harmonicMask = 0x0C | 0x200;  // harmonics 3, 4 and 10
  const TSorbexDataBlock b = SimulateSorbexBlock(in, 0.3);
  const std::complex<double> ch1(b.InPhaseVoltage, b.QuadVoltage);
  const int harmonics[] = {3, 4, 10};
  // Bit k of the mask stands for harmonic k + 1: 0x04 is harmonic 3, 0x08 is 4 and 0x200 is 10.
  // Set bits fill the slots from 0 in ascending order.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    // Each slot holds channel 1, taken as a complex value, times its harmonic's factor. The factor
    // table starts at the second harmonic, so harmonic 10 reads index 8.
    const std::complex<double> expected = ch1 * kSimHarmonicFactor[static_cast<std::size_t>(harmonics[slot] - 2)];
    EXPECT_NEAR(b.h[slot].inPhase, expected.real(), 1e-9);
    EXPECT_NEAR(b.h[slot].quadrature, expected.imag(), 1e-9);
  }
  // Only three bits are set, so the fourth slot stays zero.
  EXPECT_EQ(b.h[3].inPhase, 0);
  // A mask of 1 or less carries no harmonics.
  in.harmonicMask = 1;
  EXPECT_EQ(SimulateSorbexBlock(in, 0.3).h[0].inPhase, 0);
}

class SimulatedSorbexTest : public AcModuleFixture {
 protected:
  SimulatedSorbexTest() : AcModuleFixture(services::kSimAcModule) {}
  // Reads a parameter's current value from the process-wide simulation table that the simulated
  // module writes into.
  double Slot(int param) { return bus::SimulationTable::Process().Get(param); }
};

TEST_F(SimulatedSorbexTest, AnswersWithoutTheBus) {
  dc::TFields platform = dc::NotSetFields();
  // The simulation is expected to take index 2 as temperature and index 3 as field, as the
  // SimulationInputs below mirror.
  platform[2] = 10;
  platform[3] = 5000;
  SorbexEnvironment env;
  env.hooks.readPlatform = [&] { return platform; };
  Connect();
  TSorbexModule m(link_, env);
  ASSERT_EQ(m.Initialize(), 0);
  EXPECT_EQ(m.SoftwareVersion, "Simulating");
  // Initialize writes one sample per result and a gain of 1 into the table.
  EXPECT_EQ(Slot(param::kSamplesPerResult), 1);
  EXPECT_EQ(Slot(param::kGain), 1);
  EXPECT_EQ(m.GetMeasureStatus(), 2);
  EXPECT_EQ(m.StartMeasurement(), 0);
  // Starting a measurement records the platform readings, so slot 2 holds the 10 K given above.
  EXPECT_EQ(m.StartMeasureReadings[2], 10);
  EXPECT_EQ(m.StopMeasurement(true), 0);
  int first = 0, second = 0;
  ASSERT_EQ(m.GetResultNumber(first), 0);
  ASSERT_EQ(m.GetResultNumber(second), 0);
  // Each call to GetResultNumber advances the result number by one.
  EXPECT_EQ(second, first + 1);

  TSorbexDataBlock block;
  TRawMeasureResults raw;
  raw.measureType = kMeasureTypeAc;
  raw.pointType = 1;  // B1
  raw.drive = 5;
  raw.frequency = 1000;
  ASSERT_EQ(m.ReadResults(block, raw), 0);
  SimulationInputs in;
  in.temperature = 10;
  in.field = 5000;
  in.drive = 5;
  const double a = SimulatedAmplitude(in);
  // Point type 1 scales the model amplitude by 1.2. The relative tolerance of 1e-3 covers the
  // draw's ±0.0005.
  EXPECT_NEAR(std::hypot(block.InPhaseVoltage, block.QuadVoltage), a * 1.2, a * 1e-3);
  EXPECT_NEAR(raw.maxCal / raw.maxSig, 3.2 / 1.2, 1e-5);
  // The block carries the last result number handed out.
  EXPECT_EQ(block.resultSequenceNum, second);
  EXPECT_EQ(raw.gain, 1);
}

TEST_F(SimulatedSorbexTest, SetPointsLandInTheSimulationTable) {
  Connect();
  TSorbexModule m(link_);
  ASSERT_EQ(m.Initialize(), 0);
  struct Averaging {
    int mode;
    double duration, cycles, frequency, sent, samples;
  };
  // In these rows the value sent equals the duration, and the samples equal duration × frequency
  // (2 × 5 = 10, 4 × 5 = 20). With frequency 0, zero is sent and one sample is written.
  for (const Averaging a : {Averaging{1, 2, 10, 5, 2.0, 10}, Averaging{2, 3, 10, 5, 3, 15},
                            Averaging{0, 4, 100, 5, 4, 20}, Averaging{1, 2, 10, 0, 0, 1}}) {
    ASSERT_EQ(m.SetAveragingTime(a.mode, a.duration, a.cycles, a.frequency), 0);
    EXPECT_EQ(Slot(param::kAveragingTimeSet), a.sent) << a.mode;
    EXPECT_EQ(Slot(param::kSamplesPerResult), a.samples) << a.mode;
  }
  ASSERT_EQ(m.SetDriveFrequency(20000), 0);
  // A request for 20000 is expected to land as 10000.
  EXPECT_EQ(Slot(param::kFrequencySet), 10000);
  struct Mode {
    int mode, harmonics, word;
  };
  // The first three rows fit word = mode | harmonics << 1 (0x0C << 1 = 24, and 1 | 0x300 << 1 =
  // 0x601). A mask of 0x401 is expected to give 0.
  for (const Mode c : {Mode{0, 0x0C, 24}, Mode{2, 0, 2}, Mode{1, 0x300, 0x601}, Mode{0, 0x401, 0}}) {
    ASSERT_EQ(m.SetMeasureMode(c.mode, c.harmonics), 0);
    EXPECT_EQ(Slot(param::kModeSet), c.word) << c.harmonics;
  }
  for (const double gain : {0.5, 150.0}) {
    ASSERT_EQ(m.WriteGain(gain), 0);
    // Under simulation, both a low and a high request leave the written and reported gain at 1.
    EXPECT_EQ(Slot(param::kGainSet), 1) << gain;
    EXPECT_EQ(Slot(param::kGain), 1) << gain;
  }
  double mod = 0, trim = 0;
  EXPECT_EQ(m.GetCoilsBoverI(mod, trim), 0);
  EXPECT_EQ(mod, 1);
  EXPECT_EQ(trim, 1);
}

// With the motor's position known, the coil's static response scales the AC signal.
TEST_F(SimulatedSorbexTest, ThePositionShapesTheSignal) {
  double position = 0;
  SorbexEnvironment env;
  // Each call returns the position captured from the test, so reassigning it moves the simulated
  // sample.
  env.hooks.motorPlacement = [&]() -> std::optional<MotorPlacement> { return MotorPlacement{position, 0, 25}; };
  Connect();
  TSorbexModule m(link_, env);
  ASSERT_EQ(m.Initialize(), 0);
  // The coil's sample offset starts unset, which is the case the comment below relies on.
  ASSERT_EQ(m.Coil().SampleOffset, config::NotSetValue);
  auto magnitude = [&](double at) {
    position = at;
    TSorbexDataBlock block;
    TRawMeasureResults raw;
    // Drive 250 keeps the AC scale at 1, so only the position shapes the magnitude.
    raw.drive = 250;
    EXPECT_EQ(m.ReadResults(block, raw), 0);
    return std::hypot(block.InPhaseVoltage, block.QuadVoltage);
  };
  SimulationInputs in;
  in.drive = 250;
  const double a = SimulatedAmplitude(in);
  // Without a sample offset and with the centre at 25, the position is the distance from the coil centre.
  EXPECT_LT(magnitude(0), a * 1e-6);
  // At 8.5 the measured magnitude follows the coil response that SimulateSignal reports for that
  // position.
  EXPECT_NEAR(magnitude(8.5), a * m.SimulateSignal(8.5, 1), a * 1e-3);
  EXPECT_GT(m.SimulateSignal(8.5, 1), 0.99);
}

TEST(SorbexDictionaryTable, EveryParameterOnce) {
  std::set<int> seen;
  for (const bus::SdoEntry& e : SorbexDictionary()) {
    // The table ends at its first entry whose param is -1.
    if (e.param == -1) break;
    EXPECT_TRUE(seen.insert(e.param).second) << e.param;
  }
  EXPECT_EQ(seen.size(), 98u);
}

}  // namespace
}  // namespace sorbex::ac::test
