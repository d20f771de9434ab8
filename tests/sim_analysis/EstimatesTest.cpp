// The loop and transition estimators on synthetic rows, and against the sample models' truths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sim/analysis/LoopEstimate.h"
#include "sim/analysis/TransitionEstimate.h"
#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/Ferromagnet.h"

namespace sorbex::sim::analysis {
namespace {

// x holds the field or temperature and y the moment or chi'. Both are paired by index.
struct Rows {
  std::vector<double> x, y;
};

// A loop of erf branches: the virgin curve from 0 to +top, then down to -top and back up.
Rows ErfLoop(double ms, double hc, double top, double step, double noise, double offset, unsigned seed) {
  // Seeded, so every run draws the same noise. A zero noise still builds the distribution with
  // width 1, as it needs a positive one, but it is never drawn from.
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
  Rows r;
  auto add = [&](double h, double m) {
    r.x.push_back(h + offset);
    r.y.push_back(m + (noise > 0 ? gauss(random) : 0));
  };
  // With hc 300 the width is about 331 Oe, so the coarse step of 250 is about 3/4 of it.
  const double width = 0.78 * hc * std::sqrt(2.0);
  // The virgin curve uses tanh from 0 up to top, not an erf branch.
  for (double h = 0; h <= top; h += step) add(h, ms * std::tanh(h / hc));
  // The descending branch erf((h+hc)/width) crosses zero at -hc and the ascending one at +hc. The
  // estimate's coercivity is therefore hc, and an offset moves both crossings alike.
  for (double h = top; h >= -top; h -= step) add(h, ms * std::erf((h + hc) / width));
  for (double h = -top; h <= top; h += step) add(h, ms * std::erf((h - hc) / width));
  return r;
}

TEST(LoopEstimateTest, RecoversCoercivityAndSaturation) {
  struct Case {
    const char* what;
    double step, noise, offset;
    double hcTolerance, msTolerance;  // relative
  } cases[] = {
      {"clean, fine", 20, 0, 0, 1e-3, 1e-4},
      {"clean, coarse", 250, 0, 0, 0.02, 1e-4},  // a step of 3/4 of the branch's width
      {"noisy", 20, 0.01, 0, 0.01, 0.005},
      {"noisy, coarse", 100, 0.005, 0, 0.02, 0.005},
      {"field offset", 50, 0, 15, 2e-3, 1e-4},
  };
  for (const Case& c : cases) {
    const Rows r = ErfLoop(1, 300, 3000, c.step, c.noise, c.offset, 7);
    const LoopEstimate e = EstimateLoop(r.x, r.y);
    ASSERT_TRUE(e.ok) << c.what << ": " << e.problem;
    EXPECT_NEAR(e.coerciveOe, 300, c.hcTolerance * 300) << c.what;
    EXPECT_NEAR(e.saturationEmu, 1, c.msTolerance) << c.what;
    // The offset must come back within 1 % of hc, that is 3 Oe.
    EXPECT_NEAR(e.fieldOffsetOe, c.offset, 0.01 * 300) << c.what;
    // The virgin curve starts at 0 but does not come from saturation: one branch each way.
    EXPECT_EQ(e.descendingBranches, 1) << c.what;
    EXPECT_EQ(e.ascendingBranches, 1) << c.what;
  }
}

TEST(LoopEstimateTest, FieldJitterDoesNotSplitABranch) {
  Rows r = ErfLoop(1, 300, 3000, 20, 0, 0, 1);
  // Even rows move up 3 Oe and odd rows down 3, so the steps alternate between 14 and 26 Oe. The
  // field never turns back inside a branch.
  for (std::size_t k = 0; k < r.x.size(); ++k) r.x[k] += (k % 2 == 0 ? 3 : -3);
  const LoopEstimate e = EstimateLoop(r.x, r.y);
  ASSERT_TRUE(e.ok) << e.problem;
  EXPECT_NEAR(e.coerciveOe, 300, 3);
  EXPECT_EQ(e.descendingBranches, 1);
}

TEST(LoopEstimateTest, ABranchWhoseTopRowIsMissingStillComesFromSaturation) {
  // A measurement at the top field failed: the descending branch's first row is at 1500 Oe, but
  // its moment is on the plateau already.
  const double width = 0.78 * 300 * std::sqrt(2.0);
  Rows r;
  // 1500 Oe is below the 2400 Oe the refusal message asks of a branch's start. Yet
  // erf((1500+300)/331) is already at the plateau, so the branch must still count as coming from
  // saturation.
  const double fields[] = {1500, 600, 0, -200, -260, -290, -310, -340, -500, -1500, -3000};
  for (const double h : fields) r.x.push_back(h), r.y.push_back(std::erf((h + 300) / width));
  // The ascending branch mirrors the descending one with negated fields and moments, so it crosses
  // zero at +300.
  for (const double h : fields) r.x.push_back(-h), r.y.push_back(std::erf((-h - 300) / width));
  const LoopEstimate e = EstimateLoop(r.x, r.y);
  ASSERT_TRUE(e.ok) << e.problem;
  EXPECT_NEAR(e.coerciveOe, 300, 3);
  EXPECT_EQ(e.descendingBranches, 1);
  EXPECT_EQ(e.ascendingBranches, 1);
}

TEST(LoopEstimateTest, RefusesRowsThatAreNoLoop) {
  struct Case {
    const char* what;
    Rows rows;
    const char* problem;
  } cases[] = {
      {"too few", {{0, 1, 2}, {0, 1, 2}}, "3 rows with a field and a moment: not a loop"},
      {"virgin curve and one branch", {{0, 1000, 3000, 1000, -1000, -3000}, {0, 0.5, 1, 0.9, -0.4, -1}},
       "the loop needs a branch from each saturation that crosses zero: 1 descending from above 2400 Oe, 0 "
       "ascending from below -2400 Oe"},
      {"no field", {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}}, "not a loop"},
  };
  // In the second case the rows go 0 to 3000 and down to -3000, then stop. No ascending branch
  // exists, so the count reported is 0.
  for (const Case& c : cases) {
    const LoopEstimate e = EstimateLoop(c.rows.x, c.rows.y);
    EXPECT_FALSE(e.ok) << c.what;
    EXPECT_NE(e.problem.find(c.problem), std::string::npos) << c.what << ": " << e.problem;
  }
}

TEST(LoopEstimateTest, AgreesWithTheFerromagnetsTruth) {
  // The model's own loop, swept as a sequence would, coarsely and finely.
  instrument::FerromagnetParameters p;
  p.saturationEmu = 2e-3;
  p.coerciveFieldOe = 300;
  p.squareness = 0.8;
  p.curieTemperatureK = 850;
  // Steps above 150 Oe get a 1 % tolerance on coercivity, the finer ones 0.3 %.
  for (const double step : {10.0, 100.0, 200.0}) {
    const instrument::Ferromagnet magnet(p);
    Rows r;
    auto visit = [&](double h) {
      r.x.push_back(h);
      // The same 20 is passed to CoerciveField and SaturationMoment, so the truth is read at the
      // point the loop was swept.
      r.y.push_back(magnet.Respond({20, h, 0, 0}).dcMomentEmu);
    };
    // A virgin sweep up to below 3000, then down from 3000 to above -3000, then up from -3000 to
    // 3000.
    for (double h = 0; h < 3000; h += step) visit(h);
    for (double h = 3000; h > -3000; h -= step) visit(h);
    for (double h = -3000; h <= 3000; h += step) visit(h);
    const LoopEstimate e = EstimateLoop(r.x, r.y);
    ASSERT_TRUE(e.ok) << step << ": " << e.problem;
    EXPECT_NEAR(e.coerciveOe / magnet.CoerciveField(20), 1, step > 150 ? 0.01 : 0.003) << step;
    EXPECT_NEAR(e.saturationEmu / magnet.SaturationMoment(20), 1, 1e-4) << step;
  }
}

// The 1e-9 lets `to` be included despite rounding as the steps add up. From 5 to 12 by 0.25 gives
// 29 rows.
Rows Transition(const instrument::BeanSuperconductor& sc, double from, double to, double step, double drive,
                double background, double noise, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
  Rows r;
  for (double t = from; t <= to + 1e-9; t += step) {
    r.x.push_back(t);
    r.y.push_back(sc.Respond({t, 0, drive, 1000}).chiReal + background + (noise > 0 ? gauss(random) : 0));
  }
  return r;
}

TEST(TransitionEstimateTest, MidpointOfTheChiStepAgreesWithTheModel) {
  instrument::BeanParameters p;
  p.geometry = instrument::BeanGeometry::kCylinder;
  p.volumeCm3 = 0.0212;
  p.criticalTemperatureK = 9.2;
  p.penetrationFieldOe = 5000;
  const instrument::BeanSuperconductor sc(p);
  // chi0 is the size of full shielding. Noise and the highChi tolerance are given as fractions of
  // it.
  const double chi0 = -sc.FullShieldingChi();
  struct Case {
    const char* what;
    double from, to, step, drive, noise;
    double tolerance;  // K
  } cases[] = {
      {"clean, every 0.25 K", 5, 12, 0.25, 10, 0, 0.05},
      {"noisy, every 0.25 K", 5, 12, 0.25, 10, 0.01, 0.1},
      {"clean, every 0.1 K, small drive", 6, 11, 0.1, 1, 0, 0.02},
      {"coarse, every 1 K", 5, 12, 1, 10, 0, 0.3},
  };
  for (const Case& c : cases) {
    for (const double background : {0.0, 3e-6}) {
      // c.noise * chi0 turns the case's relative noise into a chi' value. Each case runs without
      // and with a constant background.
      const Rows r = Transition(sc, c.from, c.to, c.step, c.drive, background, c.noise * chi0, 3);
      const TransitionEstimate e = EstimateTransition(r.x, r.y);
      ASSERT_TRUE(e.ok) << c.what << ": " << e.problem;
      EXPECT_NEAR(e.midpointK, sc.MidpointTemperature(c.drive, c.from), c.tolerance) << c.what;
      // The high plateau must read back as the added background, within 5 % of chi0.
      EXPECT_NEAR(e.highChi, background, 0.05 * chi0) << c.what;
    }
  }
  // A row spoilt near zero inside the low plateau, just below the step, does not move it.
  Rows spoilt = Transition(sc, 5, 12, 0.25, 10, 0, 0, 1);
  // Index 12 from 5 K in steps of 0.25 K is 5 + 12 × 0.25 = 8 K.
  spoilt.y[12] = 0;  // 8 K
  EXPECT_NEAR(EstimateTransition(spoilt.x, spoilt.y).midpointK, sc.MidpointTemperature(10, 5), 0.05);
  // Rows in any order: a sweep down and back up.
  Rows down = Transition(sc, 5, 12, 0.25, 10, 0, 0, 1);
  Rows both = down;
  // The reversed rows go in front, so the sweep runs 12 down to 5 and then 5 up to 12. Both ends
  // appear twice.
  both.x.insert(both.x.begin(), down.x.rbegin(), down.x.rend());
  both.y.insert(both.y.begin(), down.y.rbegin(), down.y.rend());
  EXPECT_NEAR(EstimateTransition(both.x, both.y).midpointK, sc.MidpointTemperature(10, 5), 0.05);
}

TEST(TransitionEstimateTest, RefusesRowsWithoutAStep) {
  std::mt19937_64 random(5);
  std::normal_distribution<double> gauss(0, 1e-6);
  Rows flat;
  for (double t = 5; t <= 12; t += 0.25) {
    flat.x.push_back(t);
    // Twenty-nine rows at -1e-3 with noise of 1e-6 and no step between them.
    flat.y.push_back(-1e-3 + gauss(random));
  }
  struct Case {
    const char* what;
    Rows rows;
    const char* problem;
  } cases[] = {
      {"too few", {{5, 6, 7, 8}, {-1, -1, 0, 0}}, "4 rows with a temperature and chi': too few for a transition"},
      {"flat and noisy", flat, "no clear step"},
      {"no temperatures", {{NAN, NAN, NAN, NAN, NAN, NAN}, {1, 2, 3, 4, 5, 6}}, "0 rows"},
  };
  for (const Case& c : cases) {
    const TransitionEstimate e = EstimateTransition(c.rows.x, c.rows.y);
    EXPECT_FALSE(e.ok) << c.what;
    EXPECT_NE(e.problem.find(c.problem), std::string::npos) << c.what << ": " << e.problem;
  }
}

}  // namespace
}  // namespace sorbex::sim::analysis
