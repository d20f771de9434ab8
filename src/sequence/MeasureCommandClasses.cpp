/*
 * Runs AC and DC measurement lines. Each RunSeqCmd takes the starting mark, parses the line,
 * handles a stop line and the refusals, waits for earlier runs to stop and then hands a copy of
 * the record to the run requests. The SequenceHold releases the host's hold with the tag last set
 * on every return, except on the repetitions path (MeasureType non-zero), where HandToRun passes
 * it to the run after SequenceWaiting is set.
 */
#include "sequence/MeasureCommandClasses.h"

#include "config/NotSetValue.h"
#include "sequence/RunStop.h"
#include "sequence/SequenceHold.h"
#include "sequence/StartingLine.h"

namespace sorbex::sequence {

std::unique_ptr<TSequenceCmd> AcCommandClass::Create(const TSequenceCmd* copyOf) const {
  // A command of the same kind is copied; anything else, null included, gets a new command built
  // from the current defaults.
  if (const auto* same = dynamic_cast<const TACMeasureCmd*>(copyOf)) return same->Copy();
  return std::make_unique<TACMeasureCmd>(DefaultsOf(*context_));
}

int AcCommandClass::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  SequenceHold hold(c, 1.24);
  // Declared after the hold, so on every return the starting mark is cleared before the hold is
  // released.
  const StartingLine starting(c);
  if (starting.Refused(params)) return 0;
  // Parsing fills a copy of the last committed record, so a refused line leaves runCommand_ as it
  // was.
  AcCommandRecord next = runCommand_;
  if (!TACMeasureCmd::Parse(ParamsOf(params, TACMeasureCmd::kName), DefaultsOf(c), next)) {
    RefuseParse(c, params);
    return 0;
  }
  if (next.StartStop != 0) {
    hold.SetTag(1.23);
    StopFromSequence(c, "Stopping Measurement RunSeqCmd (05)");
    return 0;
  }
  if (!Centred(c)) {
    Status(c, 102, kNotCentred);
    return 0;
  }
  if (c.chamberInHiVac && c.chamberInHiVac()) {
    hold.SetTag(1.25);
    Status(c, 102, "Cannot start a measurement when the chamber is in HiVac.");
    return 0;
  }
  if (c.runs == nullptr) {
    Status(c, 2, kNoInstrument);
    return 0;
  }
  // The running run reads its own copy; the new line takes effect only once it has stopped.
  hold.SetTag(1.26);
  // A failed or timed-out wait returns with the hold released under tag 1.26 and the committed
  // record unchanged.
  if (!CancelMeasurement(c, RunKind::Both)) return 0;
  runCommand_ = next;
  runs::AcMeasureCommand run = next.run;
  // The sequence's run always uses scan type 1 and non-interactive mode, whatever the line held.
  run.ac_ScanType = 1;
  run.interactive = 0;
  UseMapFile(c, kAcRunMap, next.QmapFile, run.QmapFlags);
  if (run.MeasureType == 0) {
    // Continuous: the sequence goes on while the run measures.
    hold.SetTag(1.27);
    c.runs->SequenceWaiting = false;
    c.runs->RequestAc(run);
    return 0;
  }
  // Any other MeasureType runs a set number of repetitions: the flag is set before the request so
  // the run sees it, and HandToRun keeps the destructor from releasing the hold.
  c.runs->SequenceWaiting = true;
  hold.HandToRun();
  c.runs->RequestAc(run);
  return 0;
}

int AcCommandClass::AbortMeasure(int) { return sequence::AbortMeasure(*context_, RunKind::Ac); }

std::unique_ptr<TSequenceCmd> DcCommandClass::Create(const TSequenceCmd* copyOf) const {
  if (const auto* same = dynamic_cast<const TDCMeasureCmd*>(copyOf)) return same->Copy();
  return std::make_unique<TDCMeasureCmd>(DefaultsOf(*context_));
}

int DcCommandClass::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  // Same flow as the AC line, but it checks the field reading where the AC line checks HiVac, and
  // it traces each stage.
  SequenceHold hold(c, 1.0);
  Trace(c, "DC Measurement sequence command 1");
  const StartingLine starting(c);
  if (starting.Refused(params)) return 0;
  DcCommandRecord next = runCommand_;
  if (!TDCMeasureCmd::Parse(ParamsOf(params, TDCMeasureCmd::kName), DefaultsOf(c), next)) {
    RefuseParse(c, params);
    return 0;
  }
  if (next.StartStop != 0) {
    hold.SetTag(1.1);
    StopFromSequence(c, "Stopping Measurement RunSeqCmd (03)");
    return 0;
  }
  // An empty fieldUsable callable lets the line go on; only a false reading refuses it.
  if (c.fieldUsable && !c.fieldUsable()) {
    hold.SetTag(1.2);
    Status(c, 2, "No magnet field reading, cannot start the DC measurement.");
    return 0;
  }
  if (!Centred(c)) {
    hold.SetTag(1.3);
    Status(c, 2, kNotCentred);
    return 0;
  }
  if (c.runs == nullptr) {
    Status(c, 2, kNoInstrument);
    return 0;
  }
  Trace(c, "DC Measurement sequence command 2");
  hold.SetTag(1.4);
  if (!CancelMeasurement(c, RunKind::Both)) return 0;
  Trace(c, "DC Measurement sequence command 2a");
  runCommand_ = next;
  runs::DcMeasureCommand run = next.run;
  run.interactive = 0;
  Trace(c, "DC Measurement sequence command 2b");
  UseMapFile(c, kDcSequenceMap, next.QmapFile, run.QmapFlags);
  Trace(c, "DC Measurement sequence command 3");
  // The status names the mode before the request is made, in both the continuous and the
  // repetitions case.
  Status(c, 0, run.MeasureType != 0 ? "Running Multiple Measurements" : "Starting Continuous Measuring");
  if (run.MeasureType == 0) {
    hold.SetTag(1.5);
    c.runs->SequenceWaiting = false;
    c.runs->RequestDc(run);
    return 0;
  }
  // The run releases the hold after its last repetition; it must see the flag before it can end.
  c.runs->SequenceWaiting = true;
  hold.HandToRun();
  c.runs->RequestDc(run);
  return 0;
}

int DcCommandClass::AbortMeasure(int) { return sequence::AbortMeasure(*context_, RunKind::Dc); }

}  // namespace sorbex::sequence
