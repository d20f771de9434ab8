/*
 * Checks TMinMaxTracker, which collects readings between StartMinMax and StopMinMax and reports
 * their minimum, maximum and mean. Stop returns 0 after a start and 1 otherwise, and readings only
 * count while tracking. AddLocked expects the caller to hold Lock(). Add is shown to keep every
 * reading when two threads call it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dc/MinMaxTracker.h"

namespace sorbex::dc {
namespace {

TEST(MinMaxTrackerTest, StopWithoutStartReturns1AndLeavesTheOutputs) {
  TMinMaxTracker tracker;
  double minimum = 1;
  double maximum = 2;
  double mean = 3;
  // Without a start, Stop returns 1 and writes no output, and Add refuses the reading.
  EXPECT_EQ(tracker.StopMinMax(minimum, maximum, mean), 1);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 2);
  EXPECT_EQ(mean, 3);
  EXPECT_FALSE(tracker.Add(5));
}

struct TrackCase {
  double start;
  std::vector<double> readings;
  double minimum;
  double maximum;
  double mean;
};

class MinMaxTrackTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(MinMaxTrackTest, ExtremesAndMeanOfTheReadings) {
  TMinMaxTracker tracker;
  const auto& c = GetParam();
  EXPECT_EQ(tracker.StartMinMax(c.start), 0);
  EXPECT_TRUE(tracker.Tracking());
  for (double v : c.readings) EXPECT_TRUE(tracker.Add(v));
  double minimum = -1;
  double maximum = -1;
  double mean = -1;
  EXPECT_EQ(tracker.StopMinMax(minimum, maximum, mean), 0);
  // The extremes are kept in single precision.
  EXPECT_EQ(minimum, static_cast<double>(static_cast<float>(c.minimum)));
  EXPECT_EQ(maximum, static_cast<double>(static_cast<float>(c.maximum)));
  EXPECT_DOUBLE_EQ(mean, c.mean);
  EXPECT_FALSE(tracker.Tracking());
  EXPECT_EQ(tracker.StopMinMax(minimum, maximum, mean), 1);
}

// A start value that is not negative counts as the first reading: 10, then 9 and 12, give a mean
// of 31/3. A start of -1 is left out, so 4.5 and 4.25 give a mean of 4.375 and a minimum of 4.25.
INSTANTIATE_TEST_SUITE_P(Values, MinMaxTrackTest,
                         ::testing::Values(TrackCase{10, {}, 10, 10, 10}, TrackCase{10, {9, 12}, 9, 12, 31.0 / 3},
                                           TrackCase{0, {}, 0, 0, 0}, TrackCase{-1, {4.5, 4.25}, 4.25, 4.5, 4.375},
                                           TrackCase{300.1, {300.3}, 300.1, 300.3, 300.2}));

TEST(MinMaxTrackerTest, StartForgetsTheLastMeasurement) {
  TMinMaxTracker tracker;
  tracker.StartMinMax(100);
  tracker.Add(200);
  // A second start drops the earlier start and its readings, so only 5 remains.
  tracker.StartMinMax(5);
  double minimum = 0;
  double maximum = 0;
  double mean = 0;
  tracker.StopMinMax(minimum, maximum, mean);
  EXPECT_EQ(maximum, 5);
  EXPECT_EQ(mean, 5);
}

TEST(MinMaxTrackerTest, TracesUnderMask2) {
  auto lines = std::make_shared<std::vector<std::string>>();
  TMinMaxTracker tracker(PhasorTrace{kTraceMinMax, [lines](std::string s) { lines->push_back(std::move(s)); }});
  tracker.StartMinMax(10);
  {
    std::lock_guard guard(tracker.Lock());
    tracker.AddLocked(12, "MinMax add sample");
  }
  double minimum = 0;
  double maximum = 0;
  double mean = 0;
  tracker.StopMinMax(minimum, maximum, mean);
  // Each line carries a label and two values. The start line gives its value and 0, the sample
  // line gives its value and the count 2, the stop lines give the extremes and then the mean 11
  // with the count 2.
  EXPECT_EQ(*lines, (std::vector<std::string>{"Phasor, MinMax start avg, 10, 0", "Phasor, MinMax add sample, 12, 2",
                                              "Phasor, MinMax stop min,max, 10, 12", "Phasor, MinMax stop Avg N, 11, 2"}));
}

TEST(MinMaxTrackerTest, ReadingsFromAnotherThreadAllCount) {
  TMinMaxTracker tracker;
  tracker.StartMinMax(10);
  constexpr int kReadings = 2000;
  std::thread thermometer([&tracker] {
    for (int i = 0; i < kReadings; ++i) tracker.Add(i % 2 == 0 ? 9 : 11);
  });
  for (int i = 0; i < kReadings; ++i) tracker.Add(10);
  thermometer.join();
  double minimum = 0;
  double maximum = 0;
  double mean = 0;
  // Start 10, 2000 readings of 10, and 1000 readings each of 9 and 11 sum to 40010 over 4001
  // readings, exactly 10. That holds only if no reading from either thread is lost.
  tracker.StopMinMax(minimum, maximum, mean);
  EXPECT_EQ(minimum, 9);
  EXPECT_EQ(maximum, 11);
  EXPECT_DOUBLE_EQ(mean, 10);
}

}  // namespace
}  // namespace sorbex::dc
