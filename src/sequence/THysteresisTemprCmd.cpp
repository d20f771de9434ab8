/*
 * Builds the set points of a temperature sweep from StartTempr to EndTempr, spaced by the law held
 * in the DC part's MeasureType. GetNumFields records the two end points. It takes the count,
 * timing flag and keep ratio from the same SweepNumbers that Problem checks.
 */
#include "sequence/THysteresisTemprCmd.h"

#include <algorithm>
#include <cmath>

#include "sequence/SequenceCodec.h"
#include "sequence/SweepSpacing.h"

namespace sorbex::sequence {

namespace {

const char* const kTemprLaws[] = {"Continuous", "Linear", "T^2", "T^1/2", "1/T", "log(T)"};

SweepNumbers NumbersOf(const TemprSweepParams& p) {
  SweepNumbers n;
  n.noun = "temperature";
  // The span is negative for a cooling sweep; Problem rejects a zero span before the shared
  // checks.
  n.span = p.EndTempr - p.StartTempr;
  n.sweepRate = p.SweepRate;
  n.rateSeconds = 60;  // K/min
  n.countChecked = p.CountChecked;
  n.count = p.TemprCount;
  n.increment = p.TemprIncrement;
  n.stepMode = p.StepMode;
  n.keepIndex = p.KeepIndex;
  n.waitTime = p.WaitTime;
  return n;
}

}  // namespace

TemprSweepRecord TemprSweepRecord::Defaults(const CommandDefaults& d) {
  TemprSweepRecord r;
  r.dc = DcCommandRecord::Defaults(d);
  r.ac = AcCommandRecord::Defaults(d);
  // With tamrix set, the end temperature becomes 50 before the end-point list is filled from it.
  if (d.tamrix) r.sweep.EndTempr = 50;
  r.sweep.HysEndFields = {r.sweep.StartTempr, r.sweep.EndTempr};
  return r;
}

std::string TemprSweepRecord::Problem() const {
  const TemprSweepParams& p = sweep;
  // Both temperatures must pass InRange over 0 to 1e4 and be strictly above 0.
  if (!InRange(p.StartTempr, 0, 1e4) || !InRange(p.EndTempr, 0, 1e4) || p.StartTempr <= 0 || p.EndTempr <= 0) {
    return "The sweep's temperatures must be above 0 K";
  }
  if (p.StartTempr == p.EndTempr) return "The sweep's start and end temperatures must differ";
  return NumbersOf(p).Problem(dc.run, choice);
}

int TemprSweepRecord::GetNumFields() {
  TemprSweepParams& p = sweep;
  p.HysEndFieldN = 2;
  p.HysEndFields.fill(0);
  p.HysEndFields[0] = p.StartTempr;
  p.HysEndFields[1] = p.EndTempr;
  const SweepCount count = NumbersOf(p).Count(dc.run);
  p.KeepRatio = count.keepRatio;
  p.HysTimedContraint = count.timed;
  return count.count;
}

double TemprSweepRecord::GetFieldFromIx(int ix, int nk) const {
  const TemprSweepParams& p = sweep;
  // The ends are exact; a law outside 0 to kLastLaw gives the start temperature for every inner
  // point.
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
  // Indexes against TemprCount as written, truncated, not against the count that GetNumFields
  // answers.
  return SpacingIndex(law, k, Truncated(p.TemprCount), p.StartTempr, p.EndTempr);
}

std::string THysteresisTemprCmd::GetEditorString() const {
  const TemprSweepParams& p = record.sweep;
  return defaults_.displayName + " Moment " + KindText(record.choice) + " vs Temperature " + " " +
         FormatNumber(p.StartTempr) + "K to " + FormatNumber(p.EndTempr) + "K" + " " + ModeText(p.StepMode, kTemprLaws) +
         AutoCenterAndMapText();
}

}  // namespace sorbex::sequence
