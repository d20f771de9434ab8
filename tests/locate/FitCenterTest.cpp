// The centring fit on synthetic responses: found inside the scanned range, honest outside it and
// on signals without a response.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "config/IdealWaveforms.h"
#include "locate/FitCenter.h"

namespace sorbex::locate {
namespace {

const config::IdealWaveforms& Ideal() {
  static const config::IdealWaveforms ideal = config::LoadIdealWaveforms();
  return ideal;
}

struct Synthetic {
  std::vector<double> z;
  std::vector<double> y;
};

// Points from z0 to z1 in 0.2 mm steps: scale * response(z - centre) + offset, with a small
// deterministic ripple standing in for noise.
Synthetic Scan(int model, double centre, double scale, double offset, double z0 = 10, double z1 = 40) {
  const ResponseCurve curve = ResponseCurve::FromIdeal(Ideal(), model);
  Synthetic s;
  const int steps = static_cast<int>(std::lround(std::fabs(z1 - z0) / 0.2));
  for (int k = 0; k <= steps; ++k) {
    const double z = z0 + (z1 - z0) * k / steps;
    s.z.push_back(z);
    s.y.push_back(scale * curve(z - centre) + offset + 0.002 * std::fabs(scale) * std::sin(7.3 * k));
  }
  return s;
}

TEST(FitCenterTest, FindsACentreInsideTheScannedRange) {
  for (const int model : {kStaticModel, kVibratingModel}) {
    for (const double truth : {14.2, 25.37, 38.9}) {
      for (const double scale : {3e-3, -2e-5}) {
        SCOPED_TRACE(testing::Message() << "model " << model << " centre " << truth << " scale " << scale);
        const Synthetic s = Scan(model, truth, scale, 4 * scale);
        const FitResult fit = FitCenter(s.z, s.y, ResponseCurve::FromIdeal(Ideal(), model), 5, {});
        EXPECT_EQ(fit.state, kFitGood);
        EXPECT_NEAR(fit.centre, truth, 0.05);
        EXPECT_GT(fit.quality, 0.997);
        EXPECT_NEAR(fit.amplitude, scale, 0.02 * std::fabs(scale));
        EXPECT_NEAR(fit.offset, 4 * scale, 0.02 * std::fabs(scale));
        ASSERT_EQ(fit.curve.size(), s.z.size());
        ASSERT_EQ(fit.signal.size(), s.z.size());
        // The offset-free signal follows the fitted curve.
        for (std::size_t i = 0; i < s.z.size(); i += 17) EXPECT_NEAR(fit.signal[i], fit.curve[i], 0.01 * std::fabs(scale));
      }
    }
  }
}

TEST(FitCenterTest, ACentreOutsideTheAllowedRangeIsOutOfRangeNotTheRangeEdge) {
  // Centres 5 and 7 below a scan from 10 to 40 (the best trial lies below 10), and just beyond the
  // 5 mm the range reaches above it (the best trial would sit on the search's edge).
  for (const int model : {kStaticModel, kVibratingModel}) {
    for (const double truth : {5.0, 7.0, 45.6, 46.5}) {
      SCOPED_TRACE(testing::Message() << "model " << model << " centre " << truth);
      const Synthetic s = Scan(model, truth, 1e-3, 0);
      const FitResult fit = FitCenter(s.z, s.y, ResponseCurve::FromIdeal(Ideal(), model), 22, {});
      EXPECT_EQ(fit.state, kFitOutOfRange);
      EXPECT_EQ(fit.centre, 22);
      EXPECT_GE(fit.quality, 0.2);
    }
  }
}

TEST(FitCenterTest, TheAllowedRangeReachesFiveMillimetresAboveTheScanOnly) {
  // Scanned downwards from 40 to 10: the ends, not the direction, set the range.
  const Synthetic above = Scan(kStaticModel, 43.5, 1e-3, 0, 40, 10);
  const FitResult fit = FitCenter(above.z, above.y, ResponseCurve::FromIdeal(Ideal(), kStaticModel), 0, {});
  EXPECT_EQ(fit.state, kFitGood);
  EXPECT_NEAR(fit.centre, 43.5, 0.05);
}

TEST(FitCenterTest, ASignalWithoutAResponseFailsWithTheEntryCentre) {
  const std::vector<double> z{10, 11, 12, 13, 14, 15, 16, 17};
  for (const double level : {0.0, 2.5e-4, -4.5}) {
    SCOPED_TRACE(level);
    const std::vector<double> y(z.size(), level);
    const FitResult fit = FitCenter(z, y, ResponseCurve::FromIdeal(Ideal(), kVibratingModel), 12.5, {});
    EXPECT_EQ(fit.state, kFitFailed);
    EXPECT_EQ(fit.centre, 12.5);
    EXPECT_EQ(fit.amplitude, 0);
    EXPECT_EQ(fit.quality, 0);
    ASSERT_EQ(fit.curve.size(), z.size());
    for (const double v : fit.curve) EXPECT_EQ(v, 0);
    for (const double v : fit.signal) EXPECT_NEAR(v, 0, 1e-12);
  }
}

TEST(FitCenterTest, FewerThanFivePointsAreNotFitted) {
  const std::vector<double> z{10, 11, 12, 13};
  const std::vector<double> y{1, 2, 3, 4};
  const FitResult fit = FitCenter(z, y, ResponseCurve::FromIdeal(Ideal(), kStaticModel), 9, {});
  EXPECT_EQ(fit.state, kFitTooFewPoints);
  EXPECT_EQ(fit.centre, 9);
  EXPECT_EQ(fit.quality, 0);
  EXPECT_TRUE(fit.curve.empty());
  EXPECT_EQ(fit.signal, y);
}

TEST(FitCenterTest, APoorFitIsMarginalBetweenTheThresholds) {
  Synthetic s = Scan(kStaticModel, 25, 1e-3, 0);
  // Strong scatter lowers r^2 well below the good threshold but above the failure one.
  std::mt19937 random(7);
  for (double& y : s.y) y += 3e-3 * (static_cast<double>(random()) / 4294967296.0 - 0.5);
  const FitResult fit = FitCenter(s.z, s.y, ResponseCurve::FromIdeal(Ideal(), kStaticModel), 0, {});
  ASSERT_GT(fit.quality, 0.2);
  ASSERT_LT(fit.quality, 0.9);
  EXPECT_EQ(fit.state, fit.quality < 0.5 ? kFitMarginal : kFitGood);
  EXPECT_EQ(FitCenter(s.z, s.y, ResponseCurve::FromIdeal(Ideal(), kStaticModel), 0, {.marginal = 0.95}).state,
            kFitMarginal);
  EXPECT_EQ(FitCenter(s.z, s.y, ResponseCurve::FromIdeal(Ideal(), kStaticModel), 0, {.marginal = 0.95, .failure = 0.93})
                .state,
            kFitFailed);
}

}  // namespace
}  // namespace sorbex::locate
