#include "sim/analysis/LoopEstimate.h"

#include <algorithm>
#include <cmath>

#include "platform/Format.h"

namespace sorbex::sim::analysis {
namespace {

// A run of rows turns when the field comes back by this fraction of the largest field.
constexpr double kTurnFraction = 0.02;
// A row this close to the plateau's moment is saturated.
constexpr double kOnPlateau = 0.95;

struct Point {
  double h, m;
};

// The mean zero crossing of each monotonic run of rows that comes from saturation (saturated
// says so of the row it turns at): one value per run that crossed. A run turns only when the
// field comes back by more than tolerance, so a reading's jitter does not split it.
template <typename Saturated>
void Crossings(const std::vector<Point>& points, double tolerance, const Saturated& saturated,
               std::vector<double>& descending, std::vector<double>& ascending) {
  int direction = 0;  // of the present run, 0 until the field has moved
  Point runStart = points.front(), extreme = runStart;
  double sum = 0;
  int count = 0;
  auto close = [&] {
    if (count > 0 && direction != 0 && saturated(runStart, -direction)) {
      (direction < 0 ? descending : ascending).push_back(sum / count);
    }
    sum = 0;
    count = 0;
  };
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Point& a = points[k];
    const Point& b = points[k + 1];
    if (direction == 0) {
      if (std::fabs(b.h - runStart.h) > tolerance) {
        direction = b.h > runStart.h ? 1 : -1;
        extreme = b;
      }
    } else if ((b.h - extreme.h) * direction > 0) {
      extreme = b;
    } else if ((extreme.h - b.h) * direction > tolerance) {
      close();
      direction = -direction;
      runStart = extreme;
      extreme = b;
    }
    if ((a.m < 0) != (b.m < 0)) {
      sum += a.h + (b.h - a.h) * (0 - a.m) / (b.m - a.m);
      ++count;
    }
  }
  close();
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

}  // namespace

LoopEstimate EstimateLoop(const std::vector<double>& fieldOe, const std::vector<double>& momentEmu,
                          const LoopSettings& settings) {
  LoopEstimate e;
  std::vector<Point> points;
  for (std::size_t k = 0; k < std::min(fieldOe.size(), momentEmu.size()); ++k) {
    if (std::isfinite(fieldOe[k]) && std::isfinite(momentEmu[k])) points.push_back({fieldOe[k], momentEmu[k]});
  }
  double largest = 0;
  for (const Point& p : points) largest = std::max(largest, std::fabs(p.h));
  if (points.size() < 4 || !(largest > 0)) {
    e.problem = platform::Format("%d rows with a field and a moment: not a loop", static_cast<int>(points.size()));
    return e;
  }
  const double start = settings.saturatedFraction * largest;
  std::vector<double> descending, ascending, top, bottom;
  for (const Point& p : points) {
    if (p.h >= start) top.push_back(p.m);
    if (p.h <= -start) bottom.push_back(p.m);
  }
  // A branch comes from saturation when it turned beyond the plateau's field, or where the moment
  // was already on the plateau (a row missing at the top field must not lose the branch).
  const double topMoment = top.empty() ? NAN : Mean(top), bottomMoment = bottom.empty() ? NAN : Mean(bottom);
  auto saturated = [&](const Point& p, int side) {
    return side > 0 ? p.h >= start || p.m >= kOnPlateau * topMoment : p.h <= -start || p.m <= kOnPlateau * bottomMoment;
  };
  Crossings(points, kTurnFraction * largest, saturated, descending, ascending);
  e.descendingBranches = static_cast<int>(descending.size());
  e.ascendingBranches = static_cast<int>(ascending.size());
  e.plateauRows = static_cast<int>(top.size() + bottom.size());
  if (descending.empty() || ascending.empty()) {
    e.problem = platform::Format(
        "the loop needs a branch from each saturation that crosses zero: %d descending from above %g Oe, %d "
        "ascending from below %g Oe",
        e.descendingBranches, start, e.ascendingBranches, -start);
    return e;
  }
  const double down = Mean(descending), up = Mean(ascending);
  e.coerciveOe = (up - down) / 2;
  e.fieldOffsetOe = (up + down) / 2;
  if (!top.empty() && !bottom.empty()) {
    e.saturationEmu = (topMoment - bottomMoment) / 2;
  } else {
    e.saturationEmu = std::fabs(top.empty() ? bottomMoment : topMoment);
  }
  e.ok = true;
  return e;
}

}  // namespace sorbex::sim::analysis
