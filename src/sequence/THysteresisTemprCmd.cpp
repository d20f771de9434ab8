#include "sequence/THysteresisTemprCmd.h"

#include <algorithm>
#include <cmath>

#include "sequence/MeasureTokens.h"
#include "sequence/SequenceCodec.h"
#include "sequence/SweepSpacing.h"

namespace sorbex::sequence {

namespace {

int Truncated(double v) { return static_cast<int>(std::trunc(v)); }

bool InRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

const char* const kTemprLaws[] = {"Continuous", "Linear", "T^2", "T^1/2", "1/T", "log(T)"};

}  // namespace

TemprSweepRecord TemprSweepRecord::Defaults(const CommandDefaults& d) {
  TemprSweepRecord r;
  r.dc = DcCommandRecord::Defaults(d);
  r.ac = AcCommandRecord::Defaults(d);
  if (d.tamrix) r.sweep.EndTempr = 50;
  r.sweep.HysEndFields = {r.sweep.StartTempr, r.sweep.EndTempr};
  return r;
}

std::string TemprSweepRecord::Problem() const {
  const TemprSweepParams& p = sweep;
  const runs::DcMeasureCommand& c = dc.run;
  if (!InRange(p.StartTempr, 0, 1e4) || !InRange(p.EndTempr, 0, 1e4) || p.StartTempr <= 0 || p.EndTempr <= 0) {
    return "The sweep's temperatures must be above 0 K";
  }
  if (p.StartTempr == p.EndTempr) return "The sweep's start and end temperatures must differ";
  if (!(std::isfinite(p.SweepRate) && p.SweepRate > 0)) return "The sweep rate must be above 0";
  if (choice.runVsmCommand != 1 && choice.runACMeasureCommand != 1) return "The sweep must run the DC or the AC measurement";
  if (!InRange(c.Duration, 0.1, 1e6)) return "The averaging time must be at least 0.1 s";
  if (!InRange(c.MeasureType, kLawContinuous, kLastLaw)) return "The spacing of the temperatures must be one of the six laws";
  if (!InRange(p.KeepIndex, 0, kKeepChoices - 1)) return "The share of measurements kept must be one of the seven choices";
  if (!InRange(c.Repetitions, 1, kMaxSweepCount)) return "The repetitions must be 1 to 1000";
  if (!InRange(p.WaitTime, 0, 1e6)) return "The settling wait must not be negative";
  if (p.CountChecked == 1) {
    if (!InRange(p.TemprCount, 1, kMaxSweepCount)) return "The number of temperatures must be 1 to 1000";
  } else {
    if (!std::isfinite(p.TemprIncrement) || p.TemprIncrement == 0) return "The temperature increment must not be 0";
    if (!InRange(std::fabs((p.EndTempr - p.StartTempr) / p.TemprIncrement) + 1, 1, kMaxSweepCount)) {
      return "The temperature increment gives more than 1000 temperatures";
    }
  }
  return {};
}

int TemprSweepRecord::GetNumFields() {
  TemprSweepParams& p = sweep;
  const runs::DcMeasureCommand& c = dc.run;
  p.HysTimedContraint = false;
  p.HysEndFieldN = 2;
  p.HysEndFields.fill(0);
  p.HysEndFields[0] = p.StartTempr;
  p.HysEndFields[1] = p.EndTempr;
  const double span = p.EndTempr - p.StartTempr;
  const double natural = c.Duration > 0 && p.SweepRate > 0 ? std::fabs(span) / (p.SweepRate / 60) / c.Duration + 1 : 1;
  p.KeepRatio = 100;
  double n = 0;
  if (c.MeasureType != kLawContinuous) {
    n = p.CountChecked == 1 ? p.TemprCount : (p.TemprIncrement != 0 ? std::fabs(span / p.TemprIncrement) + 1 : 1);
  } else {
    const double percent = KeepPercent(std::max(0, Truncated(p.KeepIndex)));
    n = natural * percent / 100;
    p.KeepRatio = percent;
  }
  // As for the field: only a sweep is bound by its rate; a stepped run settles at each point.
  if (n > natural && p.StepMode == 2) {
    n = natural;
    p.HysTimedContraint = true;
  }
  return static_cast<int>(std::clamp(std::ceil(n), 1.0, kMaxSweepCount * 4));
}

double TemprSweepRecord::GetFieldFromIx(int ix, int nk) const {
  const TemprSweepParams& p = sweep;
  if (nk <= 1 || ix == 1) return p.StartTempr;
  if (ix == nk) return p.EndTempr;
  const int law = dc.run.MeasureType;
  if (law > kLastLaw || law < 0) return p.StartTempr;
  return SpacingValue(law, ix, nk, p.StartTempr, p.EndTempr);
}

double TemprSweepRecord::GetIxFromField(double k) const {
  const TemprSweepParams& p = sweep;
  const int law = dc.run.MeasureType;
  if (law > kLastLaw || law < 0) return 1;
  return SpacingIndex(law, k, Truncated(p.TemprCount), p.StartTempr, p.EndTempr);
}

THysteresisTemprCmd::THysteresisTemprCmd(CommandDefaults defaults)
    : TSequenceCmd(kDefaultHandle), record(TemprSweepRecord::Defaults(defaults)), defaults_(std::move(defaults)) {}

std::unique_ptr<TSequenceCmd> THysteresisTemprCmd::Copy() const {
  auto copy = std::make_unique<THysteresisTemprCmd>(*this);
  copy->record.dc.run.interactive = 0;
  return copy;
}

bool THysteresisTemprCmd::Parse(const std::string& cmd, const CommandDefaults& defaults, TemprSweepRecord& out) {
  TemprSweepRecord r = TemprSweepRecord::Defaults(defaults);
  TokenReader in(cmd);
  if (!ReadDcPart(in, r.dc)) return false;
  TemprSweepParams& p = r.sweep;
  for (double* field : {&p.StartTempr, &p.EndTempr, &p.SweepRate, &p.CountChecked, &p.TemprCount, &p.TemprIncrement,
                        &p.TemprApproach, &p.StepMode, &p.WaitTime, &r.dc.run.Repetitions, &p.KeepIndex}) {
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

int THysteresisTemprCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, defaults_, record) ? 0 : 1; }

std::string THysteresisTemprCmd::GetFileString() const {
  const TemprSweepParams& p = record.sweep;
  std::string line = std::string(kName) + " " + DcPartText(record.dc);
  for (double v : {p.StartTempr, p.EndTempr, p.SweepRate, p.CountChecked, p.TemprCount, p.TemprIncrement, p.TemprApproach,
                   p.StepMode, p.WaitTime, record.dc.run.Repetitions, p.KeepIndex}) {
    line += " " + FormatNumber(v);
  }
  return line + " " + SweepTokensText(kAcPrefix, defaults_, record.dc, record.ac, record.choice);
}

std::string THysteresisTemprCmd::GetEditorString() const {
  const TemprSweepParams& p = record.sweep;
  const runs::DcMeasureCommand& c = record.dc.run;
  const int law = c.MeasureType;
  std::string s = defaults_.displayName + " Moment " + KindText(record.choice) + " vs Temperature " + " " +
                  FormatNumber(p.StartTempr) + "K to " + FormatNumber(p.EndTempr) + "K" + " " +
                  (p.StepMode == 2 ? "Sweep" : "Step") + " " + (law >= 0 && law <= kLastLaw ? kTemprLaws[law] : "") + " ";
  const bool on = c.AutoCenter > 0 && (c.fDeltaTime != 0 || c.fDeltaTemperature != 0 || c.fDeltaField != 0);
  s += on ? " AutoCenter ON" : " AutoCenter OFF";
  return s + MapText(c.QmapFlags, record.dc.QmapFile);
}

std::string THysteresisTemprCmd::Problem() const {
  if (auto p = record.Problem(); !p.empty()) return p;
  if (auto p = TextFieldProblem(record.dc.QmapFile, "map file name"); !p.empty()) return p;
  return LineLengthProblem(GetFileString());
}

}  // namespace sorbex::sequence
