// The ferromagnet's loop and memory, its temperature law, the composite sample and the
// superconductor's transition midpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/CompositeSample.h"
#include "sim/instrument/Ferromagnet.h"
#include "sim/instrument/FixedMoment.h"
#include "sim/instrument/PreisachPlane.h"
#include "sim/instrument/SampleFile.h"

namespace sorbex::sim::instrument {
namespace {

FerromagnetParameters Magnet() {
  FerromagnetParameters p;
  p.saturationEmu = 2e-3;
  p.coerciveFieldOe = 300;
  p.squareness = 0.8;
  p.curieTemperatureK = 850;
  p.lossRatio = 0.05;
  return p;
}

// The DC moment after the field visits each of fields in turn, at temperatureK.
double After(const Ferromagnet& m, const std::vector<double>& fields, double temperatureK = 20) {
  double moment = 0;
  for (const double h : fields) moment = m.Respond({temperatureK, h, 0, 0}).dcMomentEmu;
  return moment;
}

TEST(PreisachPlaneTest, MajorLoopCrossesAtOneWithTheSquarenessAsked) {
  for (const double s : {0.3, 0.5, 0.8, 0.95, 0.99}) {
    const PreisachPlane plane(s);
    EXPECT_NEAR(plane.CoerciveField(), 1, 3e-3) << s;
    // From positive saturation down to 0: Mr / Ms.
    EXPECT_NEAR(1 - 2 * plane.Everett(plane.SaturationField(), 0), s, 3e-3) << s;
    EXPECT_NEAR(plane.Everett(plane.SaturationField(), -plane.SaturationField()), 1, 1e-12) << s;
    EXPECT_EQ(plane.Everett(0.5, 0.5), 0) << s;
  }
}

TEST(PreisachStateTest, StartsDemagnetisedAndSaturatesBothWays) {
  const PreisachPlane plane(0.8);
  PreisachState state(plane);
  EXPECT_NEAR(state.Moment(), 0, 2e-3);
  state.Apply(plane.SaturationField() + 1);
  EXPECT_NEAR(state.Moment(), 1, 1e-9);
  state.Apply(-plane.SaturationField() - 1);
  EXPECT_NEAR(state.Moment(), -1, 1e-9);
  // A long history leaves only the turning points still open.
  EXPECT_EQ(state.TurningPoints().size(), 3U);
}

TEST(FerromagnetTest, LoopClosesAndItsBranchesDiffer) {
  const Ferromagnet m(Magnet());
  const double ms = m.SaturationMoment(20), hc = m.CoerciveField(20);
  EXPECT_NEAR(ms, 2e-3 * std::sqrt(1 - (20.0 / 850) * (20.0 / 850)), 1e-12);
  EXPECT_NEAR(hc, 300 * (1 - 20.0 / 850), 1.0);
  struct Case {
    std::vector<double> path;  // Oe
    double moment;             // in units of Ms
  } cases[] = {
      {{3000}, 1},
      {{3000, 0}, 0.8},                       // remanence on the descending branch
      {{3000, -3000, 0}, -0.8},               // and on the ascending one
      {{3000, -hc}, 0},                       // the descending branch crosses at -Hc
      {{3000, -3000, hc}, 0},                 // the ascending one at +Hc
      {{3000, -3000, 3000}, 1},               // the loop closes
      {{3000, -3000, 3000, -3000, 3000}, 1},  // and again
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(After(m, c.path) / ms, c.moment, 4e-3) << c.path.size() << " fields to " << c.path.back();
  }
}

TEST(FerromagnetTest, HistoryAfterAJumpIsTheHistoryOfItsExtremes) {
  // A jump and a slow ramp over the same extremes end in the same state; a minor loop closes on
  // itself, and passing its opening turning point wipes it out.
  std::vector<double> ramp;
  for (double h = 3000; h >= -250; h -= 50) ramp.push_back(h);
  for (double h = -250; h <= 100; h += 25) ramp.push_back(h);
  struct Case {
    std::vector<double> jump, ramp;
  } cases[] = {
      {{3000, -250, 100}, ramp},
      {{3000, -250, 100, -250}, {3000, -250}},                 // back to the reversal: return-point memory
      {{3000, -250, 100, -250, -500}, {3000, -500}},           // beyond it: the minor loop is gone
      {{3000, -250, 100, -200, 50, -600, 3000}, {-3000, 3000}},  // saturation forgets everything
  };
  for (const Case& c : cases) {
    const Ferromagnet jumped(Magnet()), ramped(Magnet());
    EXPECT_NEAR(After(jumped, c.jump), After(ramped, c.ramp), 2e-8) << c.jump.size();
  }
  // A minor loop's branches differ: it is a loop, not a curve.
  const Ferromagnet m(Magnet());
  const double down = After(m, {3000, -250, 100, 0});
  const double up = After(m, {-250, 0});
  EXPECT_GT(down - up, 1e-5);
}

TEST(FerromagnetTest, TurningPointsTheReadingsMissCountThroughFollow) {
  // The platform ramps to -270 Oe and back to 0 between two readings: only Follow sees the turn.
  const Ferromagnet told(Magnet()), untold(Magnet());
  After(told, {3000});
  After(untold, {3000});
  told.Follow(20, -270);
  EXPECT_NEAR(After(untold, {0}) / untold.SaturationMoment(20), 0.8, 4e-3);
  EXPECT_LT(After(told, {0}) / told.SaturationMoment(20), 0.3);
}

TEST(FerromagnetTest, SaturationFallsToZeroAtTheCurieTemperature) {
  const Ferromagnet m(Magnet());
  struct Case {
    double t, ms, hc;
  } cases[] = {{0, 2e-3, 300}, {425, 2e-3 * std::sqrt(0.75), 150}, {849, 2e-3 * std::sqrt(1 - 849.0 * 849 / 850 / 850), 300.0 / 850},
               {850, 0, 0}, {900, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(m.SaturationMoment(c.t), c.ms, 1e-9) << c.t;
    EXPECT_NEAR(m.CoerciveField(c.t), c.hc, 4e-3 * c.hc + 1e-12) << c.t;
  }
  After(m, {3000, 0});
  EXPECT_EQ(m.Respond({860, 0, 5, 1000}).dcMomentEmu, 0);
  EXPECT_EQ(m.Respond({860, 0, 5, 1000}).acMomentEmu, std::complex<double>(0, 0));
  // Cooled back in zero field it has forgotten the remanence.
  EXPECT_NEAR(m.Respond({20, 0, 0, 0}).dcMomentEmu, 0, 5e-6);
  // Warming shrinks the coercive field: the remanent state unpins where the cold one held.
  const Ferromagnet warm(Magnet());
  After(warm, {3000, -200});
  EXPECT_GT(After(warm, {-200}, 20), 0);
  EXPECT_LT(After(warm, {-200}, 500), 0);
}

TEST(FerromagnetTest, AcResponseIsTheSlopeOfThePresentBranchWithALoss) {
  const Ferromagnet m(Magnet());
  const double ms = m.SaturationMoment(20), hc = m.CoerciveField(20);
  After(m, {3000, -hc + 1});
  const SampleResponse r = m.Respond({20, -hc, 2, 1000});
  const Ferromagnet before(Magnet()), after(Magnet());
  const double slope = (After(before, {3000, -hc + 0.5}) - After(after, {3000, -hc - 0.5})) / 1.0;
  // Near the coercive field on the descending branch: erf's slope at its centre.
  const double spread = 1 / (std::sqrt(2.0) * 0.9061938);  // erfinv(0.8)
  EXPECT_NEAR(r.chiReal, ms / (300 * (1 - 20.0 / 850)) * 2 / (spread * std::sqrt(2 * 3.14159265358979)), 0.02 * r.chiReal);
  EXPECT_NEAR(r.chiReal, slope, 0.01 * slope);
  EXPECT_NEAR(r.chiImag, 0.05 * r.chiReal, 1e-15);
  EXPECT_NEAR(std::abs(r.acMomentEmu - std::complex<double>(r.chiReal, -r.chiImag) * 2.0), 0, 1e-15);
  // Saturated, the branch is flat.
  EXPECT_NEAR(m.Respond({20, 3000, 2, 1000}).chiReal, 0, 1e-9);
}

TEST(FerromagnetTest, PlatformAndReadingsMayMoveItFromTwoThreads) {
  // The platform's listener and the lock-in's sub-samples reach the same history.
  const Ferromagnet m(Magnet());
  std::thread platform([&m] {
    for (int k = 0; k < 2000; ++k) m.Follow(20, k % 2 == 0 ? 3000 : -3000);
    m.Follow(20, 3000);
  });
  for (int k = 0; k < 2000; ++k) m.Respond({20, 0, 1, 1000});
  platform.join();
  const double ms = m.SaturationMoment(20);
  EXPECT_NEAR(m.Respond({20, 3000, 0, 0}).dcMomentEmu, ms, 1e-12);
}

TEST(CompositeSampleTest, PartsAddAndFollowTogether) {
  BeanParameters bp;
  bp.geometry = BeanGeometry::kSlab;
  bp.volumeCm3 = 0.01;
  bp.criticalTemperatureK = 9.2;
  bp.penetrationFieldOe = 5000;
  auto magnet = std::make_shared<Ferromagnet>(Magnet());
  auto superconductor = std::make_shared<BeanSuperconductor>(bp);
  auto fixed = std::make_shared<FixedMoment>(1e-4, 1e-6, 2e-7);
  const CompositeSample both({magnet, superconductor, fixed});
  const Ferromagnet alone(Magnet());
  for (const SampleConditions& c : {SampleConditions{20, 3000, 5, 1000}, SampleConditions{5, 0, 5, 1000}}) {
    const SampleResponse sum = both.Respond(c), a = alone.Respond(c), b = superconductor->Respond(c),
                         f = fixed->Respond(c);
    EXPECT_NEAR(sum.dcMomentEmu, a.dcMomentEmu + b.dcMomentEmu + f.dcMomentEmu, 1e-15) << c.temperatureK;
    EXPECT_NEAR(sum.chiReal, a.chiReal + b.chiReal + f.chiReal, 1e-15) << c.temperatureK;
    EXPECT_NEAR(sum.chiImag, a.chiImag + b.chiImag + f.chiImag, 1e-15) << c.temperatureK;
    EXPECT_NEAR(std::abs(sum.acMomentEmu - a.acMomentEmu - b.acMomentEmu - f.acMomentEmu), 0, 1e-15);
    EXPECT_NEAR(std::abs(sum.harmonicsEmu[1] - b.harmonicsEmu[1]), 0, 1e-15);
  }
  // Above the superconductor's Tc the DC moment is the ferromagnet's and the fixed moment's.
  EXPECT_NEAR(both.Respond({20, 0, 0, 0}).dcMomentEmu, alone.Respond({20, 0, 0, 0}).dcMomentEmu + 1e-4, 1e-12);
  both.Follow(20, -3000);
  alone.Follow(20, -3000);
  EXPECT_NEAR(both.Respond({20, 0, 0, 0}).dcMomentEmu, alone.Respond({20, 0, 0, 0}).dcMomentEmu + 1e-4, 1e-12);
  EXPECT_EQ(FindSamplePart<BeanSuperconductor>(std::make_shared<CompositeSample>(both.Parts())), superconductor);
  EXPECT_EQ(FindSamplePart<Ferromagnet>(superconductor), nullptr);
}

TEST(BeanTest, MidpointOfTheChiStep) {
  BeanParameters p;
  p.geometry = BeanGeometry::kSlab;
  p.volumeCm3 = 0.01;
  p.criticalTemperatureK = 9.2;
  p.penetrationFieldOe = 5000;
  const BeanSuperconductor slab(p);
  struct Case {
    double drive, from, midpoint;
  } cases[] = {
      // A slab's chi' is half the full shielding where the drive equals H*: Tc (1 - (h/H*0)^1/2).
      {10, 2, 9.2 * (1 - std::sqrt(10.0 / 5000))},
      {1, 2, 9.2 * (1 - std::sqrt(1.0 / 5000))},
  };
  for (const Case& c : cases) {
    const double t = slab.MidpointTemperature(c.drive, c.from);
    EXPECT_NEAR(t, c.midpoint, 0.01) << c.drive;
    EXPECT_NEAR(slab.Respond({t, 0, c.drive, 1000}).chiReal, slab.Respond({c.from, 0, c.drive, 1000}).chiReal / 2, 1e-9);
  }
  EXPECT_TRUE(std::isnan(slab.MidpointTemperature(10, 9.5)));
}

TEST(SampleFileTest, FerromagnetAndCompositeFilesLoadWithTheirTruths) {
  const std::string samples = std::string(SORBEX_EXAMPLES_DIR) + "/instrument/samples/";
  const SampleFileResult magnet = LoadSampleFile(samples + "ferromagnet.ini");
  ASSERT_TRUE(magnet.model) << magnet.error;
  const SampleFileResult demo = LoadSampleFile(samples + "demo-composite.ini");
  ASSERT_TRUE(demo.model) << demo.error;
  for (const auto& model : {magnet.model, demo.model}) {
    const auto ferro = FindSamplePart<Ferromagnet>(model);
    ASSERT_TRUE(ferro);
    EXPECT_NEAR(ferro->SaturationMoment(20), 1.99945e-3, 1e-8);
    EXPECT_NEAR(ferro->CoerciveField(20), 292.9, 0.5);
    EXPECT_NEAR(ferro->Remanence(20), 1.5996e-3, 5e-6);
    EXPECT_NEAR(ferro->Respond({20, 3000, 0, 0}).dcMomentEmu, 1.99945e-3, 1e-8);
    EXPECT_NEAR(ferro->Respond({20, 0, 1, 1000}).chiReal, 3.2e-6, 0.1e-6);
  }
  const auto sc = FindSamplePart<BeanSuperconductor>(demo.model);
  ASSERT_TRUE(sc);
  EXPECT_NEAR(sc->MidpointTemperature(10, 5), 8.68, 0.01);
  EXPECT_NEAR(sc->FullShieldingChi(), -1.688e-3, 1e-6);
}

TEST(SampleFileTest, CompositeErrorsNameThePart) {
  const std::string magnet = "MODEL=FERROMAGNET\nSATURATION MOMENT=1e-3\nCOERCIVE FIELD=100\nCURIE TEMPERATURE=600\n";
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"MODEL=COMPOSITE\n[PART 1]\n" + magnet,
       "s.ini: a composite sample needs sections [PART 1] and [PART 2] (up to [PART 8]), each with its MODEL"},
      {"MODEL=COMPOSITE\n[PART 1]\n" + magnet + "[PART 2]\nMODEL=COMPOSITE\n",
       "s.ini: PART 2:MODEL must be FIXED, PARAMAGNET, SUPERCONDUCTOR, FERROMAGNET, not \"COMPOSITE\""},
      {"MODEL=COMPOSITE\n[PART 1]\n" + magnet + "[PART 2]\nMODEL=FIXED\n", "s.ini: missing key PART 2:MOMENT"},
      {"MODEL=COMPOSITE\n[PART 1]\n" + magnet + "SQUARENESS=1\n[PART 2]\nMODEL=FIXED\nMOMENT=1\n",
       "s.ini: PART 1:SQUARENESS must be between 0.2 and 0.99, not 1"},
      {magnet + "LOSS RATIO=-0.1\n", "s.ini: LOSS RATIO must be between 0 and 1, not -0.1"},
      {"MODEL=FERROMAGNET\nSATURATION MOMENT=1e-3\nCOERCIVE FIELD=0\nCURIE TEMPERATURE=600\n",
       "s.ini: COERCIVE FIELD must be above 0, not 0"},
  };
  for (const Case& c : cases) {
    const SampleFileResult r = ParseSampleText(c.text, "s.ini");
    EXPECT_FALSE(r.model) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
  EXPECT_TRUE(ParseSampleText(magnet, "s.ini").model);
}

}  // namespace
}  // namespace sorbex::sim::instrument
