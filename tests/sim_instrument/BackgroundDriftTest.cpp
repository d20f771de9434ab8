// The background the trim coil cancels: what the signal carries on channel 1, its drift with the
// clock, and the trim coil's own pick-up through the same front end.
#include <gtest/gtest.h>

#include <complex>

#include "platform/TestPlatform.h"
#include "sim/instrument/InstrumentDescription.h"
#include "sim/instrument/SignalModel.h"

namespace sorbex::sim::instrument {
namespace {

modules::LockinSettings DriveAt(double drive, double frequency, double timeS, int mode = 0) {
  modules::LockinSettings s;
  s.driveOe = drive;
  s.frequencyHz = frequency;
  s.timeS = timeS;
  s.mode = mode;
  return s;
}

class BackgroundDriftTest : public ::testing::Test {
 protected:
  // The empty coilset (no sample), built at clock time 0.
  SignalModel Empty(double driftPerHour) {
    SignalSettings s;
    s.noiseV = 0;
    s.frontEndPoleHz = 2000;
    s.frontEndDelayS = 1e-5;
    s.driftPerHour = driftPerHour;
    return SignalModel(s, nullptr, nullptr, [] { return 10.0; }, [] { return 0.0; });
  }

  platform::TestPlatform platform_;
};

TEST_F(BackgroundDriftTest, TheBackgroundIsChannelOneOfTheEmptyCoilsetAndDriftsWithTheClock) {
  struct Case {
    double drift, drive, frequency, timeS;
    double factor;  // of the background at time 0
  };
  const Case cases[] = {
      {0, 5, 1000, 7200, 1},      // no drift: the same at any time
      {0.5, 5, 1000, 3600, 1.5},  // +50 % an hour
      {0.5, 2, 100, 1800, 1.25},
      {-0.1, 1, 5000, 36000, 0},  // a background that fades away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeS);
    SignalModel model = Empty(c.drift);
    const modules::LockinSettings now = DriveAt(c.drive, c.frequency, c.timeS);
    const std::complex<double> bg = model.Background(now);
    const std::complex<double> atStart = model.Background(DriveAt(c.drive, c.frequency, 0));
    EXPECT_NEAR(std::abs(bg - c.factor * atStart), 0, 1e-12);
    // What the signal carries is all background; channel 2 adds the calibration coil only.
    const modules::LockinSample sample = model.Noiseless(now);
    EXPECT_NEAR(std::abs(sample.ch1 - bg), 0, 1e-15);
    const modules::LockinSample steady = Empty(0).Noiseless(now);
    EXPECT_NEAR(std::abs((sample.ch2 - sample.ch1) - (steady.ch2 - steady.ch1)), 0, 1e-15);
  }
}

TEST_F(BackgroundDriftTest, ATrimSetAtOneDriveAndFrequencyCancelsAtOthers) {
  SignalModel model = Empty(0);
  const modules::LockinSettings nulled = DriveAt(1, 1000, 0);
  const std::complex<double> trim = model.Background(nulled) / model.TrimReference(nulled);
  struct Case {
    double drive, frequency;
  };
  const Case cases[] = {{5, 1000}, {0.2, 1000}, {5, 150}, {10, 7000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    const modules::LockinSettings s = DriveAt(c.drive, c.frequency, 0);
    const std::complex<double> residual = model.Background(s) - trim * model.TrimReference(s);
    EXPECT_LT(std::abs(residual), 1e-9 * std::abs(model.Background(s)));
  }
}

TEST(DescriptionDrift, TheSignalSectionTakesTheDrift) {
  const auto loaded = ParseInstrumentDescription("[SIGNAL]\nDRIFT=0.25\n[SAMPLE]\nFILE=samples/fixed-moment.ini\nOFFSET=25\n",
                                                 "drift.ini", SORBEX_EXAMPLES_DIR "/instrument");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.description.signal.driftPerHour, 0.25);
  const auto plain = ParseInstrumentDescription("[SAMPLE]\nFILE=samples/fixed-moment.ini\nOFFSET=25\n", "plain.ini",
                                                SORBEX_EXAMPLES_DIR "/instrument");
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.description.signal.driftPerHour, 0);
}

}  // namespace
}  // namespace sorbex::sim::instrument
