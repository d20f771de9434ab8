// The DC run's lock-in and motor frequencies.
#include <gtest/gtest.h>

#include "runs/DcFrequencyPlan.h"

namespace sorbex::runs {
namespace {

struct PlanCase {
  double askedHz;
  int prescaler, lockinDivider, motorDivider;
  double lockinHz, motorHz;
};

TEST(DcFrequencyPlanTest, TheTwoClocksMeetNearTheAskedFrequency) {
  const PlanCase cases[] = {
      // 1171 would give 40.0299 Hz, 1172 gives 39.9957 Hz: the nearer one wins.
      {40, 128, 585, 1172, 40, 6e6 / (1172.1 * 128)},
      // At the band's top the frequency is used as asked.
      {93.75, 0, 0, 0, 93.75, 93.75},
      {100, 0, 0, 0, 100, 100},
      {7.8, 0, 0, 0, 7.8, 7.8},
      // The prescaler's steps: 256 below 15.625 Hz, 64 from 46.87 Hz.
      {10, 256, 2340, 2344, 10, 6e6 / (2344.1 * 256)},
      {15.625, 128, 1498, 3001, 23400.0 / 1498, 6e6 / (3001.1 * 128)},
      {50, 64, 468, 1875, 50, 6e6 / (1875.1 * 64)},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.askedHz);
    const DcFrequencyPlan plan = PlanDcFrequencies(c.askedHz);
    EXPECT_EQ(plan.prescaler, c.prescaler);
    EXPECT_EQ(plan.lockinDivider, c.lockinDivider);
    EXPECT_EQ(plan.motorDivider, c.motorDivider);
    EXPECT_DOUBLE_EQ(plan.lockinHz, c.lockinHz);
    EXPECT_DOUBLE_EQ(plan.motorHz, c.motorHz);
  }
  EXPECT_NEAR(PlanDcFrequencies(40).motorHz, 39.9923, 5e-5);
}

TEST(DcFrequencyPlanTest, HalvesRoundToEven) {
  // Frequencies whose lock-in divisor comes out as a half.
  EXPECT_EQ(PlanDcFrequencies(23400 / 2500.5).lockinDivider, 2500);
  EXPECT_EQ(PlanDcFrequencies(23400 / 2501.5).lockinDivider, 2502);
}

TEST(DcFrequencyPlanTest, NotANumberIsUsedAsAsked) {
  const DcFrequencyPlan plan = PlanDcFrequencies(0);
  EXPECT_EQ(plan.prescaler, 0);
  EXPECT_EQ(plan.motorHz, 0);
}

}  // namespace
}  // namespace sorbex::runs
