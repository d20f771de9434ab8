/*
 * Runs field and temperature sweep lines through one template. RunSeqCmd parses a fresh record
 * from the defaults, handles a stop line and the refusals, waits for earlier runs to stop,
 * refreshes the platform's sweep limits, and then hands the run requests a DC command together
 * with a SweepPlan built by PlanOf. The tags, traces, sweep type and optional starting text for
 * each kind come from the kind_ settings that its constructor passes.
 */
#include "sequence/SweepCommandClasses.h"

#include <cmath>

#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "sequence/RunStop.h"
#include "sequence/SequenceHold.h"
#include "sequence/StartingLine.h"
#include "services/PlatformText.h"

namespace sorbex::sequence {

namespace {

// Non-finite values and NotSetValue both count as missing, so such reply items are never taken as
// limits.
bool IsSet(double v) { return std::isfinite(v) && v != config::NotSetValue; }

// The platform's limits the measurement thread holds the sweep to, as the platform states them now.
void RefreshLimits(const SequenceContext& c, runs::SweepType type) {
  if (!c.platformCommand || c.runs == nullptr) return;
  runs::SweepLimits l = c.runs->Limits();
  const bool field = type == runs::SweepType::Field;
  std::string reply;
  // platformCommand returns true on failure, so the reply is read only when it returns false; a
  // failed command or a reply that fails the checks keeps the limits already held.
  if (!c.platformCommand(field ? "$LIMITS? FIELD 1" : "$LIMITS? TEMP 1", reply)) {
    const auto v = services::ParseReply(reply, 2);
    // The third item must be positive, though only the first two are stored; for a field, the
    // resolution follows the maximum, e.g. a maximum of 262144 gives 1.
    if (IsSet(v[0]) && IsSet(v[1]) && IsSet(v[2]) && v[2] > 0 && v[1] > v[0]) {
      if (field) {
        l.FieldLimitMin = v[0];
        l.FieldLimitMax = v[1];
        l.FieldResolution = l.FieldLimitMax / 262144;
      } else {
        l.TempLimitMin = v[0];
        l.TempLimitMax = v[1];
      }
    }
  }
  if (!c.platformCommand(field ? "$LIMITS? FIELD 2" : "$LIMITS? TEMP 2", reply)) {
    const auto v = services::ParseReply(reply, 1);
    // Rates need a positive minimum no greater than the maximum: a reply of 0 and 10 is refused,
    // while 0.5 and 10 is taken.
    if (IsSet(v[0]) && IsSet(v[1]) && v[0] > 0 && v[1] >= v[0]) {
      (field ? l.FieldRateMin : l.TempRateMin) = v[0];
      (field ? l.FieldRateMax : l.TempRateMax) = v[1];
    }
  }
  c.runs->SetLimits(l);
}

runs::SweepMode ModeOf(double stepMode, bool timed, int law) {
  // KeepShare is chosen when law is 0, or when step mode 2 is timed; otherwise step mode 2 scans
  // and any other step mode steps. Example: StepMode 2, untimed, law 1 gives ScanFields.
  if ((stepMode == 2 && timed) || law == 0) return runs::SweepMode::KeepShare;
  return stepMode == 2 ? runs::SweepMode::ScanFields : runs::SweepMode::Stepped;
}

runs::AcMeasureCommand AcRunOf(const AcCommandRecord& ac, const runs::DcMeasureCommand& dc) {
  runs::AcMeasureCommand run = ac.run;
  // One pass of the lists at each recorded point; the sweep itself re-centres, never the AC run.
  run.MeasureType = 1;
  run.Repetitions = 1;
  run.ac_ScanType = 1;
  run.interactive = 0;
  run.AutoCenter = 0;
  run.fDeltaTime = run.fDeltaTemperature = run.fDeltaField = 0;
  // The data flags follow the DC run and the map flags are cleared, whatever the AC record held.
  run.DataFlags = dc.DataFlags;
  run.QmapFlags = 0;
  return run;
}

std::string G(double v) { return platform::FormatG(v); }

// The starting status shows the editor text up to its AutoCenter part; a text without that part is
// kept whole.
std::string EditorHead(const std::string& editor) {
  const auto at = editor.find("AutoCenter");
  return at == std::string::npos ? editor : editor.substr(0, at);
}

// The end of a line that starts a sweep, once it has read and passed its refusals.
template <typename Record>
void StartSweep(const SequenceContext& c, SequenceHold& hold, Record& committed, const Record& next,
                const runs::SweepPlan& plan) {
  runs::DcMeasureCommand run = next.dc.run;
  run.interactive = 0;
  // The record is committed only here, after the wait has succeeded, so a refused or timed-out
  // line keeps the previous one.
  committed = next;
  UseMapFile(c, kDcSequenceMap, next.dc.QmapFile, run.QmapFlags);
  // The run releases the hold when the sweep ends; it must see the flag before it can end.
  c.runs->SequenceWaiting = true;
  hold.HandToRun();
  c.runs->RequestSweep(run, plan);
}

}  // namespace

namespace {

// What the plans of both kinds take alike: the set points (r is counted first), the mode, the rate,
// the repetitions, the share kept and the runs at each point.
template <typename Record>
runs::SweepPlan CommonPlan(Record& r, runs::SweepType type) {
  const int n = r.GetNumFields();
  const auto& p = r.sweep;
  runs::SweepPlan plan;
  plan.type = type;
  plan.mode = ModeOf(p.StepMode, p.HysTimedContraint, r.dc.run.MeasureType);
  // Set points are taken for indexes 1 to n, with n counted once before the loop.
  for (int i = 1; i <= n; ++i) plan.setPoints.push_back(r.GetFieldFromIx(i, n));
  plan.sweepRate = p.SweepRate;
  plan.stepMode = static_cast<std::int32_t>(std::trunc(p.StepMode));
  plan.waitTime = p.WaitTime;
  plan.repetitions = static_cast<std::int32_t>(std::trunc(r.dc.run.Repetitions));
  // Real-valued settings reach the plan truncated toward zero: a KeepRatio of 3.7 becomes 3.
  plan.keepRatio = static_cast<std::int32_t>(std::trunc(p.KeepRatio));
  // Each pass runs only when its choice is exactly 1.
  plan.runDc = r.choice.runVsmCommand == 1;
  plan.runAc = r.choice.runACMeasureCommand == 1;
  plan.ac = AcRunOf(r.ac, r.dc.run);
  return plan;
}

}  // namespace

runs::SweepPlan PlanOf(const FieldSweepRecord& record) {
  FieldSweepRecord r = record;
  runs::SweepPlan plan = CommonPlan(r, runs::SweepType::Field);
  const FieldSweepParams& p = r.sweep;
  // At most kMaxEndFields end fields are taken, even when HysEndFieldN counts more.
  for (int i = 0; i < p.HysEndFieldN && i < kMaxEndFields; ++i) plan.endFields.push_back(p.HysEndFields[static_cast<std::size_t>(i)]);
  plan.approach = static_cast<std::int32_t>(std::trunc(p.FieldApproach));
  plan.endMode = static_cast<std::int32_t>(std::trunc(p.EndMode));
  plan.trace = {{"HysStart", G(p.HysStart)},       {"HysEnd", G(p.HysEnd)},
                {"HysHMin", G(p.HysHMin)},         {"HysHo", G(p.HysHo)},
                {"HysHMax", G(p.HysHMax)},         {"HysQuadCount", std::to_string(p.HysQuadCount)},
                {"HysTimedContraint", p.HysTimedContraint ? "1" : "0"}, {"SweepRate", G(p.SweepRate)},
                {"CountChecked", G(p.CountChecked)}, {"FieldCount", G(p.FieldCount)},
                {"FieldIncrement", G(p.FieldIncrement)}, {"FieldApproach", G(p.FieldApproach)},
                {"StepMode", G(p.StepMode)},       {"EndMode", G(p.EndMode)},
                {"WaitTime", G(p.WaitTime)},       {"Repetitions", G(r.dc.run.Repetitions)},
                {"KeepIndex", G(p.KeepIndex)},     {"KeepRatio", G(p.KeepRatio)},
                {"HysEndFieldN", std::to_string(p.HysEndFieldN)}};
  return plan;
}

runs::SweepPlan PlanOf(const TemprSweepRecord& record) {
  TemprSweepRecord r = record;
  runs::SweepPlan plan = CommonPlan(r, runs::SweepType::Temperature);
  const TemprSweepParams& p = r.sweep;
  // A temperature sweep passes its start and end as the two end fields and sets no endMode.
  plan.endFields = {p.StartTempr, p.EndTempr};
  plan.approach = static_cast<std::int32_t>(std::trunc(p.TemprApproach));
  plan.trace = {{"StartTempr", G(p.StartTempr)},   {"EndTempr", G(p.EndTempr)},
                {"HysTimedContraint", p.HysTimedContraint ? "1" : "0"}, {"SweepRate", G(p.SweepRate)},
                {"CountChecked", G(p.CountChecked)}, {"TemprCount", G(p.TemprCount)},
                {"TemprIncrement", G(p.TemprIncrement)}, {"TemprApproach", G(p.TemprApproach)},
                {"StepMode", G(p.StepMode)},       {"WaitTime", G(p.WaitTime)},
                {"Repetitions", G(r.dc.run.Repetitions)}, {"KeepIndex", G(p.KeepIndex)},
                {"KeepRatio", G(p.KeepRatio)},     {"HysEndFieldN", std::to_string(p.HysEndFieldN)}};
  return plan;
}

template <typename Command>
std::unique_ptr<TSequenceCmd> SweepCommandClass<Command>::Create(const TSequenceCmd* copyOf) const {
  // Same kind: a copy; anything else, null included, yields a new command built from the current
  // defaults.
  if (const auto* same = dynamic_cast<const Command*>(copyOf)) return same->Copy();
  return std::make_unique<Command>(DefaultsOf(*context_));
}

template <typename Command>
int SweepCommandClass<Command>::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  SequenceHold hold(c, kind_.startTag);
  const StartingLine starting(c);
  if (starting.Refused(params)) return 0;
  // A kind with a starting text shows it before parsing; a kind without one shows the parsed
  // line's editor text further on.
  if (kind_.startingText != nullptr) Status(c, 0, kind_.startingText);
  const CommandDefaults defaults = DefaultsOf(c);
  // Unlike the AC and DC lines, parsing starts from the defaults rather than from the last
  // committed record.
  Record next = Record::Defaults(defaults);
  // A line that does not read changes nothing: neither this kind's command nor a running sweep.
  if (!Command::Parse(ParamsOf(params, Command::kName), defaults, next)) {
    RefuseParse(c, params);
    return 0;
  }
  // A stop line releases the hold under the start tag, since no other tag has been set yet.
  if (next.dc.StartStop != 0) {
    StopFromSequence(c, kind_.stopTrace);
    return 0;
  }
  if (kind_.startingText == nullptr) {
    Command shown(defaults);
    shown.record = next;
    Status(c, 0, "Starting " + EditorHead(shown.GetEditorString()));
  }
  if (!Centred(c)) {
    Status(c, 102, kNotCentred);
    return 0;
  }
  if (c.chamberInHiVac && c.chamberInHiVac()) {
    hold.SetTag(kind_.hiVacTag);
    Status(c, 102, "Cannot start a measurement when the chamber is in HiVac.");
    return 0;
  }
  if (c.runs == nullptr) {
    Status(c, 2, kNoInstrument);
    return 0;
  }
  hold.SetTag(kind_.runTag);
  // Both kinds are stopped, so a sweep line also ends a running AC or DC measurement.
  if (!CancelMeasurement(c, RunKind::Both)) return 0;
  // The limits are refreshed after the earlier run has stopped and before the plan is handed over.
  RefreshLimits(c, kind_.type);
  StartSweep(c, hold, runCommand_, next, PlanOf(next));
  return 0;
}

template <typename Command>
int SweepCommandClass<Command>::AbortMeasure(int) {
  // The host's abort stops AC and DC alike, since a sweep may run both passes.
  return sequence::AbortMeasure(*context_, RunKind::Both);
}

// The template's members are defined in this file, so both command kinds are instantiated here.
template class SweepCommandClass<THysteresisFieldCmd>;
template class SweepCommandClass<THysteresisTemprCmd>;

// The field kind passes no starting text, so RunSeqCmd shows the parsed line's editor text
// instead.
FieldSweepCommandClass::FieldSweepCommandClass(std::shared_ptr<const SequenceContext> context)
    : SweepCommandClass(std::move(context), {1.6, 1.6, 1.7, "Stopping Measurement RunSeqCmd (06)", runs::SweepType::Field, nullptr}) {}

TemprSweepCommandClass::TemprSweepCommandClass(std::shared_ptr<const SequenceContext> context)
    : SweepCommandClass(std::move(context), {1.9, 1.12, 1.11, "Stopping Measurement RunSeqCmd (07)", runs::SweepType::Temperature,
                                             "Starting Temperature Measuring"}) {}

}  // namespace sorbex::sequence
