// What the AC run takes from its set-up beyond the command: the coil file's simulated temperature,
// the coilset thermometer's readings, the data map's channels, the sequence holds it releases for
// a single point or a scan, and the re-centring between points.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "datafile/DataMap.h"
#include "tests/runs/AcRunFixture.h"

namespace sorbex::runs::test {
namespace {

using AcRunSetupTest = AcRunFixture;

TEST_F(AcRunSetupTest, ACoilFileWithBogusTemperaturesWritesTheSimulatedOnesAndSaysSo) {
  Prepare(Description(kGdOxideSample), CoilFileWith("BOGUS", "1"));
  AcMeasureCommand command = Command({5}, {1000}, 3);
  command.Repetitions = 10;
  ASSERT_TRUE(RunAc(command));
  ASSERT_EQ(results_.size(), 10u);
  // From 2, by one up to 10, then by two.
  const double expected[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
  for (std::size_t i = 0; i < results_.size(); ++i) {
    EXPECT_EQ(results_[i].measurement.fMeasureData.fTemperature, expected[i]) << i;
  }
  const auto statuses = StatusTexts();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "The coil file sets BOGUS=1: simulated temperatures are written into the data file"),
            statuses.end());
}

TEST_F(AcRunSetupTest, TheCoilThermometersReadingsDuringAResultAreItsTemperature) {
  Prepare(Description(kGdOxideSample));
  // The coilset thermometer's readings arrive while the points are read.
  dc::TMinMaxTracker tracker;
  env_.tracker = &tracker;
  int reads = 0;
  env_.readPlatform = [&](services::PlatformSnapshot& s) {
    s.timeStamp = platform_.clock().Seconds();
    s.temperature = 10;
    tracker.Add(reads++ % 2 == 0 ? 4.0 : 4.4);
    return 0;
  };
  measure_ = std::make_unique<TACMeasure>(env_, requests_);
  ASSERT_TRUE(RunAc(Command({5}, {1000}, 3)));
  ASSERT_EQ(results_.size(), 1u);
  const auto& d = results_[0].measurement.fMeasureData;
  // The tracker keeps single precision.
  EXPECT_NEAR(d.fMinTemperature, 4.0, 1e-6);
  EXPECT_NEAR(d.fMaxTemperature, 4.4, 1e-6);
  EXPECT_GT(d.fTemperature, 4.0);
  EXPECT_LT(d.fTemperature, 4.4);
}

TEST_F(AcRunSetupTest, TheBottomPointReadsTheMappedChannels) {
  Prepare(Description(kGdOxideSample));
  const auto map = dir_ / "ac.qmap";
  {
    std::ofstream out(map);
    out << "CHANNEL1=22,$1000,0,S32,Device type\r\n";
  }
  session_->Maps().SetFileAndFlags(datafile::kInteractiveMap, map.string(), 0b1);
  ASSERT_EQ(session_->Maps().LoadDataMap(datafile::kInteractiveMap, {}), 0);
  env_.channelReader = session_->ChannelReader();
  measure_ = std::make_unique<TACMeasure>(env_, requests_);
  ASSERT_TRUE(RunAc(Command({5}, {1000}, 1)));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(results_[0].measurement.fMappedFields[0].empty());
  std::filesystem::remove(map);
}

// A waiting sequence is released once, as the end of a scan or of a single point; a run nobody
// waits for releases nothing, so it cannot let a later line's hold go.
TEST_F(AcRunSetupTest, TheWaitingSequenceIsReleasedOnceAndOnlyIt) {
  Prepare(Description(kGdOxideSample));
  ASSERT_TRUE(RunAc(Command({5}, {1000}, 3)));
  EXPECT_EQ(holds_, std::vector<double>{4.1});
  holds_.clear();
  ASSERT_TRUE(RunAc(Command({2, 5}, {1000}, 3)));
  EXPECT_EQ(holds_, std::vector<double>{4.3});
  holds_.clear();
  requests_.RequestAc(Command({5}, {1000}, 3));
  {
    bus::HardwareClaim claim = session_->Hardware().TryAcquire();
    ASSERT_TRUE(claim);
    std::atomic<bool> done{false};
    std::jthread worker([&](std::stop_token stop) {
      measure_->StartMeasure(*claim.token, stop);
      done.store(true);
    });
    ASSERT_TRUE(DriveInstrument([&] { return done.load() ? 0 : 1; }, 600'000));
  }
  EXPECT_TRUE(holds_.empty());
}

// The re-centring between drive and frequency points: only a centring that succeeded moves the
// run's centre and writes a locate row labelled by its method; the run measures on either way.
TEST_F(AcRunSetupTest, ReCentringBetweenPointsMovesTheCentreOnlyWhenItSucceeded) {
  struct Case {
    int method;
    int status;
  };
  const Case cases[] = {{1, 0}, {2, 1}};
  Prepare(Description(kGdOxideSample));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    results_.clear();
    const std::size_t rowsBefore = DataRows().size();
    const double before = centre_;
    int calls = 0;
    env_.recenter = [&](int method, const bus::HardwareToken& token, std::stop_token) {
      EXPECT_EQ(method, c.method);
      EXPECT_TRUE(token.Holds(session_->Hardware()));
      EXPECT_EQ(requests_.DCRunState.load(), 3);
      ++calls;
      if (c.status == 0) centre_ += 0.01;
      return c.status;
    };
    measure_ = std::make_unique<TACMeasure>(env_, requests_);
    AcMeasureCommand command = Command({5}, {500, 1000, 2000}, 3);
    command.AutoCenter = c.method;
    command.fDeltaTime = 1e-6;  // minutes: due at every point after the first
    ASSERT_TRUE(RunAc(command));
    ASSERT_EQ(results_.size(), 3u);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(requests_.DCRunState.load(), 0);
    const double expected = c.status == 0 ? before + 0.02 : before;
    EXPECT_NEAR(results_.back().measurement.fCenter, expected, 1e-9);
    for (const RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid) << r.status;
    // The data file holds the results and, after each centring that succeeded, its row.
    EXPECT_EQ(DataRows().size() - rowsBefore, results_.size() + (c.status == 0 ? 2u : 0u));
  }
}

}  // namespace
}  // namespace sorbex::runs::test
