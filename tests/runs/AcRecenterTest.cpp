// Re-centring within an AC run: the run's test calls for it between drive and frequency steps, the
// centring runs under the run's token, and the points after it are taken about the new centre.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/runs/AcRunFixture.h"

namespace sorbex::runs::test {
namespace {

class AcRecenterTest : public AcRunFixture {};

TEST_F(AcRecenterTest, TheRunRecentresUnderItsTokenAndMeasuresAboutTheNewCentre) {
  Prepare(Description(kGdOxideSample));
  const double first = centre_;
  const double moved = centre_ + 0.25;
  std::atomic<int> calls{0};
  env_.recenter = [&](int method, const bus::HardwareToken& token, std::stop_token) {
    EXPECT_EQ(method, 1);
    EXPECT_TRUE(token.Holds(session_->Hardware()));
    EXPECT_EQ(requests_.DCRunState.load(), 3);
    // On the run's own thread, which reads the centre back.
    centre_ = moved;
    ++calls;
    return 0;
  };
  AcMeasureCommand command = Command({1}, {100, 1000}, 1);
  command.AutoCenter = 1;
  command.fDeltaTime = 1e-6;  // minutes: due at every step after the first
  ASSERT_TRUE(RunAc(command));
  ASSERT_EQ(results_.size(), 2u);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(results_[0].measurement.fCenter, first);
  EXPECT_EQ(results_[1].measurement.fCenter, moved);
  EXPECT_TRUE(results_[1].measurement.fMeasureData.fValid);
  EXPECT_EQ(requests_.DCRunState.load(), 0);
}

TEST_F(AcRecenterTest, AFailedCentringLeavesTheCentre) {
  Prepare(Description(kGdOxideSample));
  const double first = centre_;
  std::atomic<int> calls{0};
  env_.recenter = [&](int, const bus::HardwareToken&, std::stop_token) {
    ++calls;
    return 8;
  };
  AcMeasureCommand command = Command({1}, {100, 1000}, 1);
  command.AutoCenter = 1;
  command.fDeltaTime = 1e-6;
  ASSERT_TRUE(RunAc(command));
  ASSERT_EQ(results_.size(), 2u);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(results_[1].measurement.fCenter, first);
}

}  // namespace
}  // namespace sorbex::runs::test
