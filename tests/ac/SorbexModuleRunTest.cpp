/*
 * SorbexRunTest brings the module up in SetUp and drives whole measurement runs against the
 * emulator, whose input signal_ sets per Oe of drive. Configure loads drive, frequency, averaging
 * time, gain, mode and harmonics, StartMeasurement applies them, and InUse reads back what the
 * emulator holds in object 0x6001. Tests follow start and stop through the measure status and the
 * emulated clock, and read result blocks and raw results. They also force railing, stuck statuses,
 * short or muted answers, a lost heartbeat and the boot loader to see each path's result code.
 */
#include <cmath>
#include <complex>
#include <cstring>

#include "ac/SorbexDictionary.h"
#include "services/TraceList.h"
#include "tests/ac/AcModuleFixture.h"

namespace sorbex::ac::test {
namespace {

using sim::modules::AcModuleEmulator;
using sim::modules::ObjectDictionary;

class SorbexRunTest : public AcModuleFixture {
 protected:
  void SetUp() override { Bring(); }
  // Subindices 1 to 5 hold drive, frequency, averaging time, gain and mode, as the cases compare
  // them.
  double InUse(std::uint8_t sub) {
    return emulator_->Locked([sub](ObjectDictionary& d) { return static_cast<double>(d.Real32(0x6001, sub)); });
  }
};

TEST_F(SorbexRunTest, SetPointsTakeEffectAtStartAndReadBack) {
  struct Case {
    double drive, frequency, seconds, gain;
    int mode, harmonics;
    double driveInUse, frequencyInUse, secondsInUse, gainInUse;
    int modeInUse;
  };
  // Worked: 0.1 s at 33 Hz is 3.3 cycles, rounded to 3, so 3/33 s, and the 20 Oe drive ends at the
  // module's 17. Mode 0 with harmonics 0x0C gives 0x18, which is 24, and mode 2 with 0x300 gives 2
  // | 0x600: the harmonic bits move up by one.
  const Case cases[] = {
      {5, 1000, 1, 10, 0, 0, 5, 1000, 1, 10, 0},
      // Averaging rounds to whole cycles; the drive above the module's maximum is clamped.
      {20, 33, 0.1, 100, 1, 0, 17, 33, 3.0 / 33, 100, 1},
      // Harmonics 3 and 4 go to word bits 3 and 4; harmonics 9 and 10 to bits 9 and 10.
      {1, 10000, 0.01, 1, 0, 0x0C, 1, 10000, 0.01, 1, 24},
      {1, 100, 0.2, 1, 2, 0x300, 1, 100, 0.2, 1, 2 | 0x600},
  };
  signal_->Set({1e-6, 0}, {0, 1e-6}, 0);  // far below any overload
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    Configure(c.drive, c.frequency, c.seconds, c.gain, c.mode, c.harmonics);
    ASSERT_EQ(module_->StartMeasurement(), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(InUse(1)), static_cast<float>(c.driveInUse));
    EXPECT_FLOAT_EQ(static_cast<float>(InUse(2)), static_cast<float>(c.frequencyInUse));
    EXPECT_FLOAT_EQ(static_cast<float>(InUse(3)), static_cast<float>(c.secondsInUse));
    EXPECT_EQ(InUse(4), c.gainInUse);
    EXPECT_EQ(InUse(5), c.modeInUse);
    double value = 0;
    EXPECT_EQ(module_->GetDriveField(value), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(c.driveInUse));
    EXPECT_EQ(module_->GetDriveFrequency(value), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(c.frequencyInUse));
    EXPECT_FLOAT_EQ(static_cast<float>(module_->GetAveragingTime()), static_cast<float>(c.secondsInUse));
    EXPECT_EQ(module_->ReadGain(value), 0);
    EXPECT_EQ(value, c.gainInUse);
    EXPECT_EQ(module_->GetMeasureMode(), 0);
    // The count is the number of cycles averaged: 3/33 s x 33 Hz = 3, and 0.01 s x 10000 Hz = 100.
    EXPECT_EQ(module_->GetMeasureCount(), static_cast<int>(std::lround(c.secondsInUse * c.frequencyInUse)));
    ASSERT_EQ(module_->StopMeasurement(false), 0);
  }
}

TEST_F(SorbexRunTest, StartAndStopMoveTheStatus) {
  Configure(2, 500, 0.2, 10);
  EXPECT_EQ(module_->GetMeasureStatus(), 0);
  const std::int64_t start = platform_.clock().NowMs();
  ASSERT_EQ(module_->StartMeasurement(), 0);
  const std::int64_t took = platform_.clock().NowMs() - start;
  // The start waits at least the emulator's busy time and at most 200 ms of emulated clock.
  EXPECT_GE(took, AcModuleEmulator::kBusyMs);
  EXPECT_LE(took, 200);
  // After a start the status is 2 with the drive on; StopLockin returns the status to 0.
  EXPECT_EQ(emulator_->MeasureStatus(), 2);
  EXPECT_TRUE(emulator_->DriveOn());
  EXPECT_EQ(module_->StopLockin(), 0);
  EXPECT_EQ(emulator_->MeasureStatus(), 0);
  // A stop that zeroes the field starts the module once more at 0 Oe.
  ASSERT_EQ(module_->StartMeasurement(), 0);
  EXPECT_EQ(module_->StopMeasurement(true), 0);
  double drive = -1;
  EXPECT_EQ(module_->GetDriveField(drive), 0);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(emulator_->MeasureStatus(), 0);
}

TEST_F(SorbexRunTest, AResultBlockCarriesTheInputsTruth) {
  // Per Oe, channel 1 is 1e-4 - 2e-4i and channel 2 is -1e-4i, with 1e-6 noise. At 5 Oe the block
  // holds 5e-4 and -1e-3 on channel 1 and a -5e-4 quadrature on channel 2.
  signal_->Set({1e-4, -2e-4}, {0, -1e-4}, 1e-6);
  Configure(5, 1000, 0.1, 100, 0, 0x0C);
  ASSERT_EQ(module_->SetTrimRatio(0.25), 0);
  // Kept, but switched off: the inputs reach the block untouched.
  ASSERT_EQ(module_->NullCoil(0), 0);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  int n = -1;
  ASSERT_EQ(module_->GetResultNumber(n), 0);
  EXPECT_EQ(n, 0);
  Advance(250);  // two averaging periods
  ASSERT_EQ(module_->GetResultNumber(n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(signal_->Last().driveOe, 5);
  EXPECT_EQ(signal_->Last().harmonicMask, 0x0C);

  TSorbexDataBlock block;
  TRawMeasureResults raw;
  ASSERT_EQ(module_->ReadResults(block, raw), 0);
  EXPECT_EQ(block.resultSequenceNum, n);
  // Worked: 0.1 s at 1000 Hz gives 100 samples.
  EXPECT_EQ(block.numSamples, 100);
  EXPECT_FLOAT_EQ(block.InPhaseVoltage, 5e-4f);
  EXPECT_FLOAT_EQ(block.QuadVoltage, -1e-3f);
  // Twenty sub-samples of +1 uV and -1 uV in turn.
  const double sd = 1e-6 * std::sqrt(20.0 / 19.0);
  EXPECT_NEAR(block.InPhaseStdDev, sd, 1e-12);
  EXPECT_NEAR(block.QuadStdDev, sd, 1e-12);
  EXPECT_FLOAT_EQ(block.QuadVoltageCh2, -5e-4f);
  EXPECT_EQ(block.InPhaseStdDevCh2, 0);
  // Harmonics 3 and 4 fill the first two slots.
  EXPECT_EQ(block.harmonicMask, 0x0C);
  // Each harmonic slot carries the fundamental divided by its order: 5e-4/3 for harmonic 3 and
  // -1e-3/4 for harmonic 4. The third slot stays empty.
  EXPECT_FLOAT_EQ(block.h[0].inPhase, static_cast<float>(5e-4 / 3));
  EXPECT_FLOAT_EQ(block.h[1].quadrature, static_cast<float>(-1e-3 / 4));
  EXPECT_EQ(block.h[2].inPhase, 0);

  EXPECT_EQ(raw.ch1_inPhase, block.InPhaseVoltage);
  EXPECT_EQ(raw.ch2_quadrature, block.QuadVoltageCh2);
  EXPECT_EQ(raw.harmonicMask, 0x0C);
  EXPECT_EQ(raw.gain, 100);
  EXPECT_FLOAT_EQ(static_cast<float>(raw.trim_ratio), 0.25f);
  // The largest pick-up signal at the ADC: 25 x 100 x |input| of the same result.
  EXPECT_NEAR(raw.maxSig, 25 * 100 * std::abs(std::complex<double>(5e-4, -1e-3)), 5e-3);
  // Worked: 25 x 100 x |5e-4 - 1e-3i| is about 2.795 V, and 25 x 100 x 5e-4 is 1.25 V.
  EXPECT_NEAR(raw.maxCal, 25 * 100 * 5e-4, 1e-6);
  EXPECT_NEAR(raw.time, platform_.clock().Seconds(), 0.01);

  // The block stays the same bytes until the next result.
  const std::vector<std::uint8_t> first = emulator_->ResultBlock();
  Advance(10);
  // 10 ms later no new result is due; 100 ms more passes the next 0.1 s period, and the bytes
  // change.
  EXPECT_EQ(emulator_->ResultBlock(), first);
  Advance(100);
  EXPECT_NE(emulator_->ResultBlock(), first);
}

TEST_F(SorbexRunTest, AutomaticGainPicksTheLargestStageThatFits) {
  struct Case {
    double inputPerOe;  // volts at 1 Oe
    double gain;
  };
  // ADC level = 25 x gain x |input| below 4.5 V.
  for (const Case c : {Case{1e-3, 100}, Case{1e-2, 10}, Case{5e-2, 1}}) {
    SCOPED_TRACE(c.inputPerOe);
    signal_->Set({c.inputPerOe, 0}, {0, 0}, 0);
    Configure(1, 1000, 0.1, 0.5);  // below 1: automatic
    ASSERT_EQ(module_->StartMeasurement(), 0);
    Advance(150);
    double gain = 0;
    ASSERT_EQ(module_->ReadGain(gain), 0);
    EXPECT_EQ(gain, c.gain);
    int n = 0;
    ASSERT_EQ(module_->GetResultNumber(n), 0);
    EXPECT_GE(n, 1);
    ASSERT_EQ(module_->StopMeasurement(false), 0);
  }
}

TEST_F(SorbexRunTest, RailingStopsTheResults) {
  // Fixed gain 10 with 48.8 mV at the input: about 12 V at the ADC.
  signal_->Set({48.8e-3 / 10, 0}, {0, 0}, 0);
  Configure(10, 5000, 0.1, 10);
  // Worked: 48.8e-3 x 25 x 10 = 12.2 V, so the start returns kRailedAtStart and makes no result.
  EXPECT_EQ(module_->StartMeasurement(), AcModuleEmulator::kRailedAtStart);
  int n = -1;
  ASSERT_EQ(module_->GetResultNumber(n), 0);
  EXPECT_EQ(n, 0);
  // At gain 1 it fits.
  ASSERT_EQ(module_->WriteGain(1), 0);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  Advance(150);
  ASSERT_EQ(module_->GetResultNumber(n), 0);
  EXPECT_EQ(n, 1);
  // Overloaded while measuring: status 4, no new results.
  emulator_->SetForcedRailing(true);
  Advance(300);
  EXPECT_EQ(module_->GetMeasureStatus(), AcModuleEmulator::kRailed);
  ASSERT_EQ(module_->GetResultNumber(n), 0);
  EXPECT_EQ(n, 1);
  // A start first stops the railed module and waits a second.
  emulator_->SetForcedRailing(false);
  // Step tracing is switched on so that the stop attempt and the exit status can be found in the
  // trace.
  logs_.trace.SetSwitches(services::kTraceAcSteps);
  const std::int64_t before = platform_.clock().NowMs();
  EXPECT_EQ(module_->StartMeasurement(), 0);
  EXPECT_GE(platform_.clock().NowMs() - before, 1000);
  EXPECT_TRUE(HasTrace("Trying to stop measurement"));
  EXPECT_TRUE(HasTrace("Triggering measurement exit status,result 2,0"));
}

// A start that never reaches status 2 reports failure, also when the status stays 0.
TEST_F(SorbexRunTest, AStartThatIsNotReachedFails) {
  struct Case {
    std::uint8_t stuck;
    int result;
  };
  // Stuck at 0, the start gives kStartTimeoutStatus; stuck at 3, it returns that status itself.
  // Each case waits at least kStartTimeoutMs, and the stop after clearing readies the next case.
  for (const Case c : {Case{0, kStartTimeoutStatus}, Case{3, 3}}) {
    emulator_->SetStuckStatus(c.stuck);
    const std::int64_t before = platform_.clock().NowMs();
    EXPECT_EQ(module_->StartMeasurement(), c.result);
    EXPECT_GE(platform_.clock().NowMs() - before, TSorbexModule::kStartTimeoutMs);
    emulator_->SetStuckStatus(std::nullopt);
    ASSERT_EQ(module_->StopMeasurement(false), 0);
  }
}

// A stop that does not reach status 0 reports the status it was left in.
TEST_F(SorbexRunTest, AStopThatIsNotReachedFails) {
  Configure(1, 1000, 0.1, 10);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  emulator_->SetStuckStatus(2);
  EXPECT_EQ(module_->StopMeasurement(false), 2);
  // Both stop forms report the stuck 2; once the status is cleared, the zeroing stop returns 0.
  EXPECT_EQ(module_->StopMeasurement(true), 2);
  emulator_->SetStuckStatus(std::nullopt);
  EXPECT_EQ(module_->StopMeasurement(true), 0);
}

TEST_F(SorbexRunTest, AShortBlockIsACommunicationError) {
  Configure(1, 1000, 0.1, 10);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  Advance(150);
  // A short answer (100) is injected for the result object; the 77 and 3 set beforehand show that
  // kShortBlockStatus leaves both outputs untouched.
  emulator_->InjectShortAnswer(kResultObject, kResultSubindex, 100);
  TSorbexDataBlock block;
  block.resultSequenceNum = 77;
  TRawMeasureResults raw;
  raw.ch1_inPhase = 3;
  EXPECT_EQ(module_->ReadResults(block, raw), kShortBlockStatus);
  EXPECT_EQ(block.resultSequenceNum, 77);
  EXPECT_EQ(raw.ch1_inPhase, 3);
}

TEST_F(SorbexRunTest, FailedAuxiliaryReadsLeaveZerosAndAreLogged) {
  Configure(1, 1000, 0.1, 10);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  Advance(150);
  // Sub 4 is the gain; with it muted, ReadResults still returns 0, with gain 0, sequence number 1
  // and a status line carrying code 10.
  emulator_->MuteObject(0x6001, 4);
  TSorbexDataBlock block;
  TRawMeasureResults raw;
  EXPECT_EQ(module_->ReadResults(block, raw), 0);
  EXPECT_EQ(raw.gain, 0);
  EXPECT_EQ(block.resultSequenceNum, 1);
  EXPECT_TRUE(HasStatus("AC module: reading the gain failed (10)"));
}

TEST_F(SorbexRunTest, AFailedResultNumberReadIsReported) {
  emulator_->MuteObject(0x6002, 1);
  int n = 42;
  // The read's error 10 is returned, and n keeps 42.
  EXPECT_EQ(module_->GetResultNumber(n), 10);
  EXPECT_EQ(n, 42);
}

TEST_F(SorbexRunTest, ADriveAboveTheLimitIsClampedAndLogged) {
  // 25 Oe is limited to MaxField 17 with a status line; 20000 Hz ends at MaxFrequency 10000.
  ASSERT_EQ(module_->SetDriveField(25), 0);
  EXPECT_EQ(module_->LastField(), 17);
  EXPECT_TRUE(HasStatus("AC module: drive field 25 limited to 17"));
  ASSERT_EQ(module_->SetDriveFrequency(20000), 0);
  EXPECT_EQ(module_->LastFrequency(), 10000);
}

TEST_F(SorbexRunTest, TheModuleStopsWhenTheHeartbeatIsLost) {
  Configure(3, 1000, 0.1, 10);
  // Heartbeats renewed within 1500 ms keep the drive on. Once the emulator ignores them, 2500 ms
  // later the drive is off, the status and drive field read 0, and one emergency is pending.
  ASSERT_EQ(module_->SendReverseHeartbeat(2), 0);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  Advance(1500);
  ASSERT_EQ(module_->SendReverseHeartbeat(2), 0);  // kept alive
  Advance(1500);
  EXPECT_TRUE(emulator_->DriveOn());
  emulator_->SetHeartbeatIgnored(true);
  ASSERT_EQ(module_->SendReverseHeartbeat(2), 0);
  Advance(2500);
  EXPECT_FALSE(emulator_->DriveOn());
  EXPECT_EQ(module_->GetMeasureStatus(), 0);
  double drive = -1;
  ASSERT_EQ(module_->GetDriveField(drive), 0);
  EXPECT_EQ(drive, 0);
  EXPECT_EQ(emulator_->PendingEmergencies(), 1u);
}

TEST_F(SorbexRunTest, ChannelProcessDataFollowTheResults) {
  signal_->Set({3e-4, 4e-4}, {0, -1e-4}, 0);
  const std::array<std::uint8_t, 1> on{255};
  // Sub 2 of 0x1801 and 0x1802 is set to 255. Initialize leaves these at 0 while setting 0x1800 to
  // 255.
  ASSERT_EQ(link_->WriteSDO(kNode, 0x1801, on, 2), 0);
  ASSERT_EQ(link_->WriteSDO(kNode, 0x1802, on, 2), 0);
  module_->Capture.capturing = true;
  Configure(1, 1000, 0.1, 10);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  Advance(350);
  const auto ch1 = module_->Capture.pdo2.Copy();
  const auto ch2 = module_->Capture.pdo3.Copy();
  // 350 ms at 0.1 s averaging gives three entries per channel.
  ASSERT_EQ(ch1.size(), 3u);
  ASSERT_EQ(ch2.size(), 3u);
  // AC: the phase is atan2(in-phase, quadrature), so (V sin, V cos) gives back the values.
  EXPECT_NEAR(ch1[0].first, 5e-4, 1e-9);
  EXPECT_NEAR(ch1[0].first * std::sin(ch1[0].second * M_PI / 180), 3e-4, 1e-9);
  EXPECT_NEAR(ch1[0].first * std::cos(ch1[0].second * M_PI / 180), 4e-4, 1e-9);
  // Channel 2 has no in-phase part and a -1e-4 quadrature, so atan2(0, -1e-4) gives 180 degrees.
  EXPECT_NEAR(ch2[0].second, 180, 1e-4);
}

TEST_F(SorbexRunTest, AModuleInItsBootLoaderDoesNotStart) {
  emulator_->SetBootState(1);
  Configure(1, 1000, 0.1, 10);
  // Boot state 1 makes the start return kStartFailedStatus.
  EXPECT_EQ(module_->StartMeasurement(), kStartFailedStatus);
}

TEST_F(SorbexRunTest, ThermometerBridgeAndTablesReachTheModule) {
  ASSERT_EQ(module_->SetBridgeIVmode(1), 0);
  ASSERT_EQ(module_->SetBridgeCurrent(1e-6), 0);
  ASSERT_EQ(module_->SetTableState(1), 0);
  // The 22-character name reaches 0x6800/5 cut to 16 characters.
  ASSERT_EQ(module_->SetTableName(1, "CERNOX-X12345-LONGNAME"), 0);
  Advance(200);
  double kelvin = 0;
  // After 200 ms the thermometer reads the emulator's 4.25.
  ASSERT_EQ(module_->ReadThermometer(kelvin), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(kelvin), 4.25f);
  emulator_->Locked([](ObjectDictionary& d) {
    // Bridge mode lands in 0x6101/1, current in 0x6101/4, and table state in 0x6800/9.
    EXPECT_EQ(d.Unsigned(0x6101, 1), 1u);
    EXPECT_FLOAT_EQ(d.Real32(0x6101, 4), 1e-6f);
    EXPECT_EQ(d.Unsigned(0x6800, 9), 1u);
    EXPECT_EQ(d.Text(0x6800, 5), "CERNOX-X12345-LO");
  });
}

TEST_F(SorbexRunTest, NullingParametersAreStored) {
  ASSERT_EQ(module_->SetNullingField(1), 0);
  ASSERT_EQ(module_->SetNullingFrequency(1234), 0);
  ASSERT_EQ(module_->SetNullingTime(2), 0);
  ASSERT_EQ(module_->SetDrTargetPhase(-45), 0);
  ASSERT_EQ(module_->SetTrimPhase(12.5), 0);
  double value = 0;
  ASSERT_EQ(module_->GetNullingField(value), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(module_->GetTrimPhase(value), 0);
  EXPECT_EQ(value, 12.5);
  int status = -1;
  // With no nulling run, the status reads 0.
  ASSERT_EQ(module_->GetNullingStatus(status), 0);
  EXPECT_EQ(status, 0);
  emulator_->Locked([](ObjectDictionary& d) {
    // Frequency 1234 goes to 0x6010/2, and target phase -45 goes to 0x6015/6.
    EXPECT_EQ(d.Real32(0x6010, 2), 1234.0f);
    EXPECT_EQ(d.Real32(0x6015, 6), -45.0f);
  });
}

}  // namespace
}  // namespace sorbex::ac::test
