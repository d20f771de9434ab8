// Re-centring within a DC run: only a centring that succeeded moves the run's centre and writes a
// locate row, labelled by its method.
#include <algorithm>

#include "tests/runs/DcRunFixture.h"

namespace sorbex::runs_test {
namespace {

TEST(LocateTypeTest, ARowIsLabelledByItsCentringMethod) {
  const std::pair<int, int> cases[] = {{1, 2}, {2, 3}, {3, 3}, {4, 4}};
  for (const auto& [method, type] : cases) EXPECT_EQ(runs::LocateTypeForMethod(method), type) << method;
}

class DcRecenterTest : public DcRunFixture {};

TEST_F(DcRecenterTest, OnlyASucceededCentringMovesTheCentreAndIsRecorded) {
  struct Case {
    int method;
    int status;
  };
  const Case cases[] = {{1, 0}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Bring(Description(kFixedMoment));
    const double centre = CentreMm();
    const double moved = centre + 0.005;
    std::atomic<int> calls{0};
    runs::RunEnvironment env = env_;
    env.recenter = [&](int method, const bus::HardwareToken& token, std::stop_token) {
      EXPECT_EQ(method, c.method);
      EXPECT_TRUE(token.Holds(session_->Hardware()));
      EXPECT_EQ(session_->Runs().DCRunState.load(), 3);
      ++calls;
      if (c.status == 0) session_->SetSampleCenter(moved);
      return c.status;
    };
    thread_ = std::make_unique<runs::TRunMeasure>(env, session_->Runs());
    StartThread();
    runs::DcMeasureCommand command = Command(4, 0.5);
    command.AutoCenter = c.method;
    command.fDeltaTime = 0.03;  // minutes
    ASSERT_TRUE(RunDc(command, 120'000));
    ASSERT_EQ(results_.size(), 4u);
    EXPECT_GE(calls.load(), 1);
    const auto rows = DataRows();
    const auto& titles = rows.at(0);
    const auto type = std::find(titles.begin(), titles.end(), "Measure Type") - titles.begin() - 1;
    const auto centreColumn = std::find(titles.begin(), titles.end(), "Center Position (mm)") - titles.begin();
    int locateRows = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (std::stoi(rows[i].at(type)) == 3) ++locateRows;
    }
    EXPECT_EQ(locateRows, c.status == 0 ? calls.load() : 0);
    const double lastCentre = std::stod(rows.back().at(centreColumn));
    EXPECT_NEAR(lastCentre, c.status == 0 ? moved : centre, 1e-6);
    for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
    // The next case on a fresh instrument.
    StopThread();
    session_.reset();
    instrument_.reset();
    results_.clear();
    std::filesystem::remove(datafile_);
  }
}

}  // namespace
}  // namespace sorbex::runs_test
