// What the AC run takes from its set-up beyond the command: the coil file's simulated temperature,
// the data map's channels, and the sequence holds it releases for a single point or a scan.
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

TEST_F(AcRunSetupTest, OnlyAScanReleasesTheScanHold) {
  Prepare(Description(kGdOxideSample));
  ASSERT_TRUE(RunAc(Command({5}, {1000}, 3)));
  EXPECT_EQ(std::count(holds_.begin(), holds_.end(), 4.1), 1);
  EXPECT_EQ(std::count(holds_.begin(), holds_.end(), 4.3), 0);
  holds_.clear();
  ASSERT_TRUE(RunAc(Command({2, 5}, {1000}, 3)));
  EXPECT_EQ(std::count(holds_.begin(), holds_.end(), 4.1), 1);
  EXPECT_EQ(std::count(holds_.begin(), holds_.end(), 4.3), 1);
}

}  // namespace
}  // namespace sorbex::runs::test
