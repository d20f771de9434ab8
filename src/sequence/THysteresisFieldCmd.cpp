/*
 * Builds the set-point list of a field sweep through quadrant boundaries that cycle HysHMin,
 * HysHo, HysHMax, HysHo. GetNumFields must run first, because it stores the per-run count
 * HysQuadCount and HysHo's index fHysHoIx, which GetFieldFromIx and GetIxFromField read. The count
 * and Problem both judge the same SweepNumbers built from the sweep parameters.
 */
#include "sequence/THysteresisFieldCmd.h"

#include <algorithm>
#include <cmath>

#include "sequence/SequenceCodec.h"
#include "sequence/SweepSpacing.h"

namespace sorbex::sequence {

namespace {

const char* const kFieldLaws[] = {"Continuous", "Linear", "H^2", "H^1/2", "1/H", "log(H)"};

SweepNumbers NumbersOf(const FieldSweepParams& p) {
  SweepNumbers n;
  n.noun = "field";
  n.span = p.HysHMax - p.HysHMin;
  n.sweepRate = p.SweepRate;
  n.countChecked = p.CountChecked;
  n.count = p.FieldCount;
  n.increment = p.FieldIncrement;
  n.stepMode = p.StepMode;
  n.keepIndex = p.KeepIndex;
  n.waitTime = p.WaitTime;
  return n;
}

}  // namespace

FieldSweepRecord FieldSweepRecord::Defaults(const CommandDefaults& d) {
  FieldSweepRecord r;
  r.dc = DcCommandRecord::Defaults(d);
  r.ac = AcCommandRecord::Defaults(d);
  return r;
}

double FieldSweepRecord::Boundary(int q) const {
  // q is reduced to 0..3 even when it is negative: q = 5 gives 1 and q = -1 gives 3, and both mean
  // HysHo.
  switch (((q % 4) + 4) % 4) {
    case 0: return sweep.HysHMin;
    case 2: return sweep.HysHMax;
    default: return sweep.HysHo;
  }
}

std::string FieldSweepRecord::Problem() const {
  const FieldSweepParams& p = sweep;
  if (!InRange(p.HysStart, 1, kMaxEndFields) || !InRange(p.HysEnd, 1, kMaxEndFields) || Truncated(p.HysEnd) < Truncated(p.HysStart)) {
    return "The sweep's quadrants must run from a boundary of 1 to 8 to a later one of at most 8";
  }
  if (!(std::isfinite(p.HysHMin) && std::isfinite(p.HysHMax) && std::isfinite(p.HysHo)) || !(p.HysHMax > p.HysHMin)) {
    return "The sweep's highest field must be above its lowest field";
  }
  return NumbersOf(p).Problem(dc.run, choice);
}

int FieldSweepRecord::GetNumFields() {
  FieldSweepParams& p = sweep;
  const int s = Truncated(p.HysStart), e = Truncated(p.HysEnd);
  const int nq = e - s;
  p.HysEndFieldN = 0;
  p.HysEndFields.fill(0);
  const auto append = [&p](double field) {
    if (p.HysEndFieldN < kMaxEndFields) p.HysEndFields[static_cast<std::size_t>(p.HysEndFieldN++)] = field;
  };
  // The start boundary is always listed, and later HysHo boundaries only when they are the end.
  // With HysStart 1 and HysEnd 6 the list is HysHo, HysHMax, HysHMin, HysHMax.
  append(Boundary(s));
  for (int q = s + 1; q <= e && q - s <= kMaxEndFields; ++q) {
    const bool middle = ((q % 4) + 4) % 4 == 1 || ((q % 4) + 4) % 4 == 3;
    if (!middle || q == e) append(Boundary(q));
  }
  // Nothing of an earlier count may decide this one.
  const SweepCount count = NumbersOf(p).Count(dc.run);
  p.KeepRatio = count.keepRatio;
  p.HysTimedContraint = count.timed;
  const int N = count.count;
  // Stored before GetIxFromField, which reads HysQuadCount to place HysHo.
  p.HysQuadCount = N;
  if (N == 1) return 1;
  p.fHysHoIx = GetIxFromField(p.HysHo);
  const int o = Truncated(p.fHysHoIx), t = static_cast<int>(std::ceil(p.fHysHoIx));
  // Starts 5 to 8 repeat starts 1 to 4, so one table row serves both; an nq outside 1 to 7 leaves
  // the result at 1.
  const int s1 = s > 4 ? s - 4 : s;
  int result = 1;
  switch (s1) {
    case 1: {
      // With N = 25, HysHo at index 13 (o = t = 13), start 1 and end 6, nq is 5 and the count is
      // 3N - o - 1 = 61. That is 13 points up to HysHMax, 24 more down to HysHMin and 24 back up.
      const int row[] = {N - o + 1, 2 * N - 2 * o + 1, 2 * N - o, 2 * N - o - 1 + t, 3 * N - o - 1, 4 * N - 2 * o - 1, 4 * N - o - 2};
      if (nq >= 1 && nq <= 7) result = row[nq - 1];
      break;
    }
    case 2: {
      const int row[] = {N - o + 1, N, N + t - 1, 2 * N - 1, 3 * N - o - 1, 3 * N - 2, 1};
      if (nq >= 1 && nq <= 7) result = row[nq - 1];
      break;
    }
    case 3: {
      const int row[] = {t, 2 * t - 1, N + t - 1, t + 2 * N - o - 1, t + 2 * N - 2, 1, 1};
      if (nq >= 1 && nq <= 7) result = row[nq - 1];
      break;
    }
    case 4: {
      const int row[] = {t, N, 2 * N - o, 2 * N - 1, 1, 1, 1};
      if (nq >= 1 && nq <= 7) result = row[nq - 1];
      break;
    }
    default: break;
  }
  return std::max(result, 1);
}

double FieldSweepRecord::GetFieldFromIx(int ix, int nh) const {
  const FieldSweepParams& p = sweep;
  const int s = Truncated(p.HysStart), e = Truncated(p.HysEnd);
  // The first point is the start boundary and the last is the end boundary, whatever the spacing.
  if (nh <= 1 || ix == 1) return Boundary(s);
  if (ix == nh) return Boundary(e);
  const int N = p.HysQuadCount;
  // A list of fewer than two points has no way back to fold onto.
  if (N < 2) return 0;
  const int o = Truncated(p.fHysHoIx), t = static_cast<int>(std::ceil(p.fHysHoIx));
  int v = 0;
  // v shifts ix to the start boundary's position within a run from HysHMin to HysHMax.
  switch (((s % 4) + 4) % 4) {
    case 1: v = o - 1; break;
    case 2: v = N - 1; break;
    case 3: v = 2 * N - t - 1; break;
    default: v = 0; break;
  }
  int f = ix + v;
  // Positions fold over a back-and-forth of period 2N - 2 and reflect above N. With start 1, N =
  // 25 and o = 13, v is 12, so ix 20 gives 32, then 18. Ix 38 gives 50, folded to 2, one step
  // above HysHMin.
  const int period = 2 * N - 2;
  if (f > period) f = (f - 1) % period + 1;
  if (f > N) f = 2 * N - f;
  if (N == 2) return f == 1 ? p.HysHMin : p.HysHMax;
  if (N == 3) return f == 2 ? p.HysHo : (f == 1 ? p.HysHMin : p.HysHMax);
  if (!(p.HysHMax > p.HysHMin)) return p.HysHMax;
  // The spacing law is the DC part's MeasureType, and the result is clamped to the field range.
  const int law = dc.run.MeasureType;
  if (law > kLastLaw || law < 0) return p.HysHMax;
  return std::clamp(SpacingValue(law, f, N, p.HysHMin, p.HysHMax), p.HysHMin, p.HysHMax);
}

double FieldSweepRecord::GetIxFromField(double h) const {
  const FieldSweepParams& p = sweep;
  const int N = p.HysQuadCount;
  if (N <= 1) return 1;
  // With two points, any field other than the two ends lies halfway, at 1.5.
  if (N == 2) return h == p.HysHMin ? 1 : (h == p.HysHMax ? 2 : 1.5);
  if (N == 3) return h == p.HysHMin ? 1 : (h == p.HysHMax ? 3 : 2);
  if (!(p.HysHMax > p.HysHMin)) return 1;
  const int law = dc.run.MeasureType;
  if (law > kLastLaw || law < 0) return 1;
  return SpacingIndex(law, h, N, p.HysHMin, p.HysHMax);
}

std::string THysteresisFieldCmd::GetEditorString() const {
  const FieldSweepParams& p = record.sweep;
  // The smaller boundary is the base, and nq counts quadrants from it; nq 0 shows HysHMin alone.
  // Start 2 and end 4 give nq 2 and HysHMax to HysHMin.
  const int b = std::min(Truncated(p.HysStart), Truncated(p.HysEnd));
  const int nq = Truncated(p.HysEnd) - b;
  const auto oe = [](double v) { return FormatNumber(v) + " Oe"; };
  std::string range;
  if (nq == 0) {
    range = oe(p.HysHMin);
  } else if (nq == 1) {
    range = oe(record.Boundary(b)) + " to " + oe(record.Boundary(Truncated(p.HysEnd)));
  } else if (nq == 2) {
    switch (((b % 4) + 4) % 4) {
      case 1: range = oe(p.HysHo) + " to " + oe(p.HysHMax); break;
      case 2: range = oe(p.HysHMax) + " to " + oe(p.HysHMin); break;
      case 3: range = oe(p.HysHo) + " to " + oe(p.HysHMin); break;
      default: range = oe(p.HysHMin) + " to " + oe(p.HysHMax); break;
    }
  } else {
    range = oe(p.HysHMin) + " to " + oe(p.HysHMax);
  }
  return defaults_.displayName + " Moment " + KindText(record.choice) + " vs Field " + std::to_string(nq) + " Quadrant" +
         (nq == 1 ? "" : "s") + " " + range + " " + ModeText(p.StepMode, kFieldLaws) + AutoCenterAndMapText();
}

}  // namespace sorbex::sequence
