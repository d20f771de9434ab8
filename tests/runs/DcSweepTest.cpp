// Sweeps on the measurement thread against the virtual instrument and the host stand-in's platform,
// whose field and temperature ramp on the manual clock: a stepped field sweep visits its set points
// in order with one row each, measured wholly at its set point, a continuous sweep records rows on
// the way, a temperature sweep, and an aborted sweep line releases the hold once and leaves the
// thread idle.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "DcRunFixture.h"
#include "runs/SweepPlan.h"
#include "sequence/SweepCommandClasses.h"
#include "sim/host/HostStandIn.h"

namespace sorbex::runs_test {
namespace {

const char* const kParamagnet =
    "MODEL=PARAMAGNET\nMASS=10\nMOLAR MASS=362.5\nIONS PER FORMULA=2\nCURIE CONSTANT=7.875\n";

class DcSweepTest : public DcRunFixture {
 protected:
  DcSweepTest() {
    standIn_->SetMacroRunning(true);
    host_ = &client_;
  }
  ~DcSweepTest() override {
    StopThread();
    session_.reset();
  }

  static runs::DcMeasureCommand SweepCommand() {
    runs::DcMeasureCommand command = Command(1, 0.5);
    command.interactive = 0;
    return command;
  }

  static runs::SweepPlan FieldPlan(runs::SweepMode mode, std::vector<double> setPoints, std::vector<double> ends) {
    runs::SweepPlan plan;
    plan.mode = mode;
    plan.type = runs::SweepType::Field;
    plan.setPoints = std::move(setPoints);
    plan.endFields = std::move(ends);
    plan.sweepRate = 100;
    plan.stepMode = mode == runs::SweepMode::Stepped ? 1 : 2;
    return plan;
  }

  // Asks for the sweep as a sequence line does and drives the clock until it has wound down.
  bool Sweep(const runs::SweepPlan& plan, std::int64_t maxMs) {
    const int target = finished_.load() + 1;
    session_->Runs().SequenceWaiting = true;
    session_->Runs().RequestSweep(SweepCommand(), plan);
    return DriveWorkers([&] { return finished_.load() >= target && !thread_->Busy() ? 0 : 1; }, maxMs);
  }

  // The values of the data rows' column whose title starts with title.
  std::vector<double> Column(const std::string& title) const {
    const auto rows = DataRows();
    std::vector<double> values;
    if (rows.empty()) return values;
    std::size_t at = rows[0].size();
    for (std::size_t i = 0; i < rows[0].size(); ++i) {
      if (rows[0][i].rfind(title, 0) == 0) {
        at = i;
        break;
      }
    }
    EXPECT_LT(at, rows[0].size()) << "no column " << title;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (at < rows[r].size()) values.push_back(std::stod(rows[r][at]));
    }
    return values;
  }

  // Whether the run said that its sweep stopped before its end.
  bool ToldStoppedEarly() const {
    for (const std::string& text : StatusTexts()) {
      if (text.find("sweep stopped before its end") != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<sim::HostStandIn> standIn_ = std::make_shared<sim::HostStandIn>();
  services::HostClient client_{standIn_};
};

TEST_F(DcSweepTest, ASteppedFieldSweepWritesOneRowAtEachSetPointInOrder) {
  Bring(Description(kFixedMoment));
  StartThread();
  const std::vector<double> points{0, 400, 800, 400, -400};
  ASSERT_TRUE(Sweep(FieldPlan(runs::SweepMode::Stepped, points, {0, 800, -400}), 600'000));
  const std::vector<double> fields = Column("Magnetic Field");
  ASSERT_EQ(fields.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(fields[i], points[i], 5) << "row " << i;
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_FALSE(ToldStoppedEarly());
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
}

TEST_F(DcSweepTest, ASteppedRowIsMeasuredWhollyAtItsSetPointEvenWithoutASettlingWait) {
  // A paramagnet's moment is proportional to the field it sits in: a row whose lock-in window
  // began before the field arrived shows less than chi times its field.
  const auto description = Description(kParamagnet);
  Bring(description);
  StartThread();
  // A magnet that gets there at once: the platform says holding before the lock-in has finished
  // the window it was in, as it does when the run reads it late.
  standIn_->Platform().SetMagnetLimits(70000, 0.1, 1e6);
  runs::SweepLimits limits = session_->Runs().Limits();
  limits.FieldRateMax = 1e6;
  session_->Runs().SetLimits(limits);
  runs::SweepPlan plan = FieldPlan(runs::SweepMode::Stepped, {1000, 1100, 1200, 1300, 1400, 1500}, {1000, 1500});
  plan.sweepRate = 1e5;
  plan.waitTime = 0;
  const int target = finished_.load() + 1;
  session_->Runs().SequenceWaiting = true;
  runs::DcMeasureCommand command = Command(1, 1);
  command.interactive = 0;
  session_->Runs().RequestSweep(command, plan);
  // The sample sits in the platform's field.
  ASSERT_TRUE(DriveWorkers([&] { return finished_.load() >= target && !thread_->Busy() ? 0 : 1; }, 600'000, [this] {
    double field = 0;
    std::int32_t status = 0;
    standIn_->Platform().GetField(field, status);
    fieldOe_ = field;
  }));
  sim::instrument::SampleConditions conditions;
  conditions.temperatureK = temperatureK_.load();
  conditions.fieldOe = 1;
  const double chi = description.sample->Respond(conditions).dcMomentEmu;
  const std::vector<double> fields = Column("Magnetic Field");
  const std::vector<double> moments = Column("DC Moment (emu)");
  ASSERT_EQ(fields.size(), plan.setPoints.size());
  ASSERT_EQ(moments.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_NEAR(fields[i], plan.setPoints[i], 1) << "row " << i;
    EXPECT_NEAR(moments[i] / (chi * plan.setPoints[i]), 1, 0.003) << "row " << i;
  }
}

TEST_F(DcSweepTest, AContinuousSweepRecordsRowsWhileTheFieldMoves) {
  Bring(Description(kFixedMoment));
  StartThread();
  runs::SweepPlan plan = FieldPlan(runs::SweepMode::KeepShare, {0, 1000}, {0, 1000});
  plan.sweepRate = 20;  // 50 s from one end to the other, a point each half second
  plan.keepRatio = 50;
  ASSERT_TRUE(Sweep(plan, 600'000));
  const std::vector<double> fields = Column("Magnetic Field");
  int onTheWay = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] > 50 && fields[i] < 950) ++onTheWay;
    if (i > 0) {
      EXPECT_GE(fields[i], fields[i - 1] - 1) << "row " << i;
    }
  }
  // Half of about a hundred points on the way, and the two ends.
  EXPECT_GT(onTheWay, 20);
  EXPECT_LT(onTheWay, 80);
  EXPECT_NEAR(fields.front(), 0, 5);
  EXPECT_NEAR(fields.back(), 1000, 5);
}

TEST_F(DcSweepTest, ASweepPastItsSetPointsRecordsARowAsEachIsPassedBothWays) {
  Bring(Description(kFixedMoment));
  StartThread();
  const std::vector<double> points{0, 250, 500, 750, 1000, 750, 500, 250, 0};
  runs::SweepPlan plan = FieldPlan(runs::SweepMode::ScanFields, points, {0, 1000, 0});
  plan.sweepRate = 20;
  ASSERT_TRUE(Sweep(plan, 600'000));
  const std::vector<double> fields = Column("Magnetic Field");
  ASSERT_EQ(fields.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(fields[i], points[i], 60) << "row " << i;
}

TEST_F(DcSweepTest, ASteppedTemperatureSweepSettlesAtEachTemperature) {
  Bring(Description(kFixedMoment));
  StartThread();
  runs::SweepPlan plan;
  plan.mode = runs::SweepMode::Stepped;
  plan.type = runs::SweepType::Temperature;
  plan.setPoints = {300, 298, 296};
  plan.endFields = {300, 296};
  plan.sweepRate = 10;
  plan.stepMode = 1;
  ASSERT_TRUE(Sweep(plan, 900'000));
  const std::vector<double> temperatures = Column("Temperature");
  ASSERT_EQ(temperatures.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(temperatures[i], plan.setPoints[i], 0.5) << "row " << i;
  EXPECT_EQ(holdReleases_.load(), 1);
}

TEST_F(DcSweepTest, AnAbortedSweepLineReleasesTheHoldOnceAndTheThreadIdles) {
  Bring(Description(kFixedMoment));
  StartThread();
  auto c = std::make_shared<sequence::SequenceContext>();
  c->runs = &session_->Runs();
  c->clock = &platform_.clock();
  c->sampleCenter = [this] { return session_->SampleCenter(); };
  c->releaseHoldoff = [this](double) { ++holdReleases_; };
  c->platformCommand = [this](const std::string& command, std::string& reply) {
    return session_->Platform().PlatformCommand(command, reply);
  };
  sequence::FieldSweepCommandClass sweep(c);
  EXPECT_EQ(sweep.RunSeqCmd("SRX2MH 0 1 0 1 40 0.5 1 1 1 1 6 -3000 0 3000 50 1 25 50 0 1 0 0 1 0 \"A/C,0,0,0,0\""), 0);
  // The platform's own rate limit came in with the line.
  EXPECT_LT(session_->Runs().Limits().FieldRateMax, 1000);
  ASSERT_TRUE(DriveWorkers([&] { return DataRows().size() >= 3 ? 0 : 1; }, 600'000));
  std::atomic<bool> aborted{false};
  std::thread host([&] {
    sweep.AbortMeasure(0);
    aborted = true;
  });
  const bool done = DriveWorkers([&] { return aborted.load() && !thread_->Busy() ? 0 : 1; }, 120'000);
  host.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_LT(DataRows().size(), 62u);
  EXPECT_TRUE(ToldStoppedEarly());
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
  StopThread();
}

}  // namespace
}  // namespace sorbex::runs_test
