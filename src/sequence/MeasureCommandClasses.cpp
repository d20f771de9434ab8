#include "sequence/MeasureCommandClasses.h"

#include "config/NotSetValue.h"
#include "sequence/RunStop.h"
#include "sequence/SequenceHold.h"

namespace sorbex::sequence {

namespace {

const char* const kNotCentred = "The Sample must be centered before measuring.";
const char* const kNoInstrument = "Unable to start the measurement, the instrument is not running.";

bool Centred(const SequenceContext& c) { return c.sampleCenter && c.sampleCenter() != config::NotSetValue; }

// A line that stops the running measurement instead of starting one.
void StopFromSequence(const SequenceContext& c, const char* trace) {
  Trace(c, trace);
  Status(c, 0, "Stopping Measurement");
  if (CancelMeasurement(c, RunKind::Both)) Status(c, 0, "Idle");
  if (c.runs != nullptr) c.runs->SequenceWaiting = false;
}

// The map a line's map file becomes, where the run of its kind reads its rows' mapped channels.
constexpr int kAcRunMap = 0;
constexpr int kDcSequenceMap = 1;

void UseMapFile(const SequenceContext& c, int map, const std::string& file, std::int32_t flags) {
  if (file.empty() || c.maps == nullptr) return;
  datafile::MapReports reports;
  reports.status = c.status;
  c.maps->SelectMapForRun(map, file, static_cast<std::uint32_t>(flags), reports);
}

// Marks a measurement line as starting; a second one meanwhile is refused.
class StartingLine {
 public:
  explicit StartingLine(const SequenceContext& c) : c_(c), owner_(!c.starting.exchange(true)) {}
  ~StartingLine() {
    if (owner_) c_.starting = false;
  }
  StartingLine(const StartingLine&) = delete;
  StartingLine& operator=(const StartingLine&) = delete;
  bool Refused(const std::string& line) const {
    if (!owner_) Status(c_, 1, "Unable to run the sequence command while another one is starting: " + line);
    return !owner_;
  }

 private:
  const SequenceContext& c_;
  bool owner_;
};

}  // namespace

std::unique_ptr<TSequenceCmd> AcCommandClass::Create(const TSequenceCmd* copyOf) const {
  if (const auto* same = dynamic_cast<const TACMeasureCmd*>(copyOf)) return same->Copy();
  return std::make_unique<TACMeasureCmd>(DefaultsOf(*context_));
}

int AcCommandClass::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  SequenceHold hold(c, 1.24);
  const StartingLine starting(c);
  if (starting.Refused(params)) return 0;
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
  if (!CancelMeasurement(c, RunKind::Both)) return 0;
  runCommand_ = next;
  runs::AcMeasureCommand run = next.run;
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
