#include "sim/analysis/TransitionEstimate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Format.h"

namespace sorbex::sim::analysis {
namespace {

constexpr double kPlateauFraction = 0.1;
constexpr std::size_t kPlateauRows = 2;
constexpr double kCrossingSpread = 0.2;

}  // namespace

TransitionEstimate EstimateTransition(const std::vector<double>& temperatureK, const std::vector<double>& chiReal) {
  TransitionEstimate e;
  std::vector<std::pair<double, double>> rows;
  for (std::size_t k = 0; k < std::min(temperatureK.size(), chiReal.size()); ++k) {
    if (std::isfinite(temperatureK[k]) && std::isfinite(chiReal[k])) rows.emplace_back(temperatureK[k], chiReal[k]);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (rows.size() < 2 * kPlateauRows + 1) {
    e.problem = platform::Format("%d rows with a temperature and chi': too few for a transition",
                                 static_cast<int>(rows.size()));
    return e;
  }
  const double lowest = rows.front().first, span = rows.back().first - lowest;
  e.lowestK = lowest;
  // Each plateau: the rows within a tenth of the span of its end, and at least two.
  auto plateau = [&](bool low) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const auto& r = low ? rows[k] : rows[rows.size() - 1 - k];
      const bool inside = low ? r.first <= lowest + kPlateauFraction * span
                              : r.first >= rows.back().first - kPlateauFraction * span;
      if (!inside && n >= kPlateauRows) break;
      sum += r.second;
      ++n;
    }
    return sum / static_cast<double>(n);
  };
  e.lowChi = plateau(true);
  e.highChi = plateau(false);
  const double half = (e.lowChi + e.highChi) / 2;
  // Every crossing, with the rows that sit on the wrong side of it: a row the option spoilt inside
  // a plateau crosses too, but leaves the rest of the step on the wrong side of its split.
  std::vector<std::pair<double, std::size_t>> crossings;
  for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
    const auto& [ta, ca] = rows[k];
    const auto& [tb, cb] = rows[k + 1];
    if ((ca < half) == (cb < half)) continue;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i <= k ? rows[i].second > half : rows[i].second < half) ++wrong;
    }
    crossings.emplace_back(ta + (tb - ta) * (half - ca) / (cb - ca), wrong);
  }
  e.crossings = static_cast<int>(crossings.size());
  if (crossings.empty()) {
    e.problem = "chi' never crosses half-way between its plateaus: no transition in the rows";
    return e;
  }
  // A step's noise crosses near the step; rows without one cross all over the span.
  const double first = crossings.front().first, last = crossings.back().first;
  if (last - first > kCrossingSpread * span) {
    e.problem = platform::Format("chi' crosses half-way between its plateaus from %.2f K to %.2f K: no clear step",
                                 first, last);
    return e;
  }
  std::size_t fewest = rows.size();
  for (const auto& c : crossings) fewest = std::min(fewest, c.second);
  double sum = 0;
  int best = 0;
  for (const auto& c : crossings) {
    if (c.second == fewest) sum += c.first, ++best;
  }
  e.midpointK = sum / best;
  e.ok = true;
  return e;
}

}  // namespace sorbex::sim::analysis
