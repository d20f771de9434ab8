#include "sequence/THysteresisFieldCmd.h"

#include <algorithm>
#include <cmath>

#include "sequence/MeasureTokens.h"
#include "sequence/SequenceCodec.h"
#include "sequence/SweepSpacing.h"

namespace sorbex::sequence {

namespace {

int Truncated(double v) { return static_cast<int>(std::trunc(v)); }

bool InRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

const char* const kFieldLaws[] = {"Continuous", "Linear", "H^2", "H^1/2", "1/H", "log(H)"};

}  // namespace

FieldSweepRecord FieldSweepRecord::Defaults(const CommandDefaults& d) {
  FieldSweepRecord r;
  r.dc = DcCommandRecord::Defaults(d);
  r.ac = AcCommandRecord::Defaults(d);
  return r;
}

double FieldSweepRecord::Boundary(int q) const {
  switch (((q % 4) + 4) % 4) {
    case 0: return sweep.HysHMin;
    case 2: return sweep.HysHMax;
    default: return sweep.HysHo;
  }
}

std::string FieldSweepRecord::Problem() const {
  const FieldSweepParams& p = sweep;
  const runs::DcMeasureCommand& c = dc.run;
  if (!InRange(p.HysStart, 1, kMaxEndFields) || !InRange(p.HysEnd, 1, kMaxEndFields) || Truncated(p.HysEnd) < Truncated(p.HysStart)) {
    return "The sweep's quadrants must run from a boundary of 1 to 8 to a later one of at most 8";
  }
  if (!(std::isfinite(p.HysHMin) && std::isfinite(p.HysHMax) && std::isfinite(p.HysHo)) || !(p.HysHMax > p.HysHMin)) {
    return "The sweep's highest field must be above its lowest field";
  }
  if (!(std::isfinite(p.SweepRate) && p.SweepRate > 0)) return "The sweep rate must be above 0";
  if (choice.runVsmCommand != 1 && choice.runACMeasureCommand != 1) return "The sweep must run the DC or the AC measurement";
  if (!InRange(c.Duration, 0.1, 1e6)) return "The averaging time must be at least 0.1 s";
  if (!InRange(c.MeasureType, kLawContinuous, kLastLaw)) return "The spacing of the fields must be one of the six laws";
  if (!InRange(p.KeepIndex, 0, kKeepChoices - 1)) return "The share of measurements kept must be one of the seven choices";
  if (!InRange(c.Repetitions, 1, kMaxSweepCount)) return "The repetitions must be 1 to 1000";
  if (!InRange(p.WaitTime, 0, 1e6)) return "The settling wait must not be negative";
  if (p.CountChecked == 1) {
    if (!InRange(p.FieldCount, 1, kMaxSweepCount)) return "The number of fields must be 1 to 1000";
  } else {
    if (!std::isfinite(p.FieldIncrement) || p.FieldIncrement == 0) return "The field increment must not be 0";
    if (!InRange(std::fabs((p.HysHMax - p.HysHMin) / p.FieldIncrement) + 1, 1, kMaxSweepCount)) {
      return "The field increment gives more than 1000 fields";
    }
  }
  return {};
}

int FieldSweepRecord::GetNumFields() {
  FieldSweepParams& p = sweep;
  const runs::DcMeasureCommand& c = dc.run;
  // Nothing of an earlier count may decide this one.
  p.HysTimedContraint = false;
  const int s = Truncated(p.HysStart), e = Truncated(p.HysEnd);
  const int nq = e - s;
  p.HysEndFieldN = 0;
  p.HysEndFields.fill(0);
  const auto append = [&p](double field) {
    if (p.HysEndFieldN < kMaxEndFields) p.HysEndFields[static_cast<std::size_t>(p.HysEndFieldN++)] = field;
  };
  append(Boundary(s));
  for (int q = s + 1; q <= e && q - s <= kMaxEndFields; ++q) {
    const bool middle = ((q % 4) + 4) % 4 == 1 || ((q % 4) + 4) % 4 == 3;
    if (!middle || q == e) append(Boundary(q));
  }
  const double span = p.HysHMax - p.HysHMin;
  const double natural = c.Duration > 0 && p.SweepRate > 0 ? std::fabs(span / p.SweepRate / c.Duration) + 1 : 1;
  p.KeepRatio = 100;
  double n = 0;
  if (c.MeasureType != kLawContinuous) {
    n = p.CountChecked == 1 ? p.FieldCount : (p.FieldIncrement != 0 ? std::fabs(span / p.FieldIncrement) + 1 : 1);
  } else {
    const double percent = KeepPercent(std::max(0, Truncated(p.KeepIndex)));
    n = natural * percent / 100;
    p.KeepRatio = percent;
  }
  if (n > natural && p.StepMode == 2) {
    n = natural;
    p.HysTimedContraint = true;
  }
  const int N = static_cast<int>(std::clamp(std::ceil(n), 1.0, kMaxSweepCount * 4));
  p.HysQuadCount = N;
  if (N == 1) return 1;
  p.fHysHoIx = GetIxFromField(p.HysHo);
  const int o = Truncated(p.fHysHoIx), t = static_cast<int>(std::ceil(p.fHysHoIx));
  const int s1 = s > 4 ? s - 4 : s;
  int result = 1;
  switch (s1) {
    case 1: {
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
  if (nh <= 1 || ix == 1) return Boundary(s);
  if (ix == nh) return Boundary(e);
  const int N = p.HysQuadCount;
  // A list of fewer than two points has no way back to fold onto.
  if (N < 2) return 0;
  const int o = Truncated(p.fHysHoIx), t = static_cast<int>(std::ceil(p.fHysHoIx));
  int v = 0;
  switch (((s % 4) + 4) % 4) {
    case 1: v = o - 1; break;
    case 2: v = N - 1; break;
    case 3: v = 2 * N - t - 1; break;
    default: v = 0; break;
  }
  int f = ix + v;
  const int period = 2 * N - 2;
  if (f > period) f = (f - 1) % period + 1;
  if (f > N) f = 2 * N - f;
  if (N == 2) return f == 1 ? p.HysHMin : p.HysHMax;
  if (N == 3) return f == 2 ? p.HysHo : (f == 1 ? p.HysHMin : p.HysHMax);
  if (!(p.HysHMax > p.HysHMin)) return p.HysHMax;
  const int law = dc.run.MeasureType;
  if (law > kLastLaw || law < 0) return p.HysHMax;
  return std::clamp(SpacingValue(law, f, N, p.HysHMin, p.HysHMax), p.HysHMin, p.HysHMax);
}

double FieldSweepRecord::GetIxFromField(double h) const {
  const FieldSweepParams& p = sweep;
  const int N = p.HysQuadCount;
  if (N <= 1) return 1;
  if (N == 2) return h == p.HysHMin ? 1 : (h == p.HysHMax ? 2 : 1.5);
  if (N == 3) return h == p.HysHMin ? 1 : (h == p.HysHMax ? 3 : 2);
  if (!(p.HysHMax > p.HysHMin)) return 1;
  const int law = dc.run.MeasureType;
  if (law > kLastLaw || law < 0) return 1;
  return SpacingIndex(law, h, N, p.HysHMin, p.HysHMax);
}

THysteresisFieldCmd::THysteresisFieldCmd(CommandDefaults defaults)
    : TSequenceCmd(kDefaultHandle), record(FieldSweepRecord::Defaults(defaults)), defaults_(std::move(defaults)) {}

std::unique_ptr<TSequenceCmd> THysteresisFieldCmd::Copy() const {
  auto copy = std::make_unique<THysteresisFieldCmd>(*this);
  copy->record.dc.run.interactive = 0;
  return copy;
}

bool THysteresisFieldCmd::Parse(const std::string& cmd, const CommandDefaults& defaults, FieldSweepRecord& out) {
  FieldSweepRecord r = FieldSweepRecord::Defaults(defaults);
  TokenReader in(cmd);
  if (!ReadDcPart(in, r.dc)) return false;
  FieldSweepParams& p = r.sweep;
  for (double* field : {&p.HysStart, &p.HysEnd, &p.HysHMin, &p.HysHo, &p.HysHMax, &p.SweepRate, &p.CountChecked,
                        &p.FieldCount, &p.FieldIncrement, &p.FieldApproach, &p.StepMode, &p.EndMode, &p.WaitTime,
                        &r.dc.run.Repetitions, &p.KeepIndex}) {
    const auto value = in.Number();
    if (!value) return false;
    *field = *value;
  }
  if (!ReadSweepTokens(in, kAcPrefix, defaults, r.dc, r.ac, r.choice)) return false;
  if (!r.Problem().empty()) return false;
  r.GetNumFields();
  out = std::move(r);
  return true;
}

int THysteresisFieldCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, defaults_, record) ? 0 : 1; }

std::string THysteresisFieldCmd::GetFileString() const {
  const FieldSweepParams& p = record.sweep;
  std::string line = std::string(kName) + " " + DcPartText(record.dc);
  for (double v : {p.HysStart, p.HysEnd, p.HysHMin, p.HysHo, p.HysHMax, p.SweepRate, p.CountChecked, p.FieldCount,
                   p.FieldIncrement, p.FieldApproach, p.StepMode, p.EndMode, p.WaitTime, record.dc.run.Repetitions,
                   p.KeepIndex}) {
    line += " " + FormatNumber(v);
  }
  return line + " " + SweepTokensText(kAcPrefix, defaults_, record.dc, record.ac, record.choice);
}

std::string THysteresisFieldCmd::GetEditorString() const {
  const FieldSweepParams& p = record.sweep;
  const runs::DcMeasureCommand& c = record.dc.run;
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
  const int law = c.MeasureType;
  std::string s = defaults_.displayName + " Moment " + KindText(record.choice) + " vs Field " + std::to_string(nq) +
                  " Quadrant" + (nq == 1 ? "" : "s");
  s += " " + range + " " + (p.StepMode == 2 ? "Sweep" : "Step") + " " +
       (law >= 0 && law <= kLastLaw ? kFieldLaws[law] : "") + " ";
  const bool on = c.AutoCenter > 0 && (c.fDeltaTime != 0 || c.fDeltaTemperature != 0 || c.fDeltaField != 0);
  s += on ? " AutoCenter ON" : " AutoCenter OFF";
  return s + MapText(c.QmapFlags, record.dc.QmapFile);
}

std::string THysteresisFieldCmd::Problem() const {
  if (auto p = record.Problem(); !p.empty()) return p;
  if (auto p = TextFieldProblem(record.dc.QmapFile, "map file name"); !p.empty()) return p;
  return LineLengthProblem(GetFileString());
}

}  // namespace sorbex::sequence
