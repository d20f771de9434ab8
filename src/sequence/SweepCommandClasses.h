#pragma once
// The field and temperature sweep kinds: making commands, running a line, and the host's abort.
// A line is parsed into a temporary; the running measurement is stopped before the line becomes
// the sweep the measurement thread runs.
#include <memory>
#include <string>
#include <utility>

#include "runs/SweepPlan.h"
#include "sequence/SequenceContext.h"
#include "sequence/THysteresisFieldCmd.h"
#include "sequence/THysteresisTemprCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

// The sweep the measurement thread runs for a parsed line (GetNumFields already called).
runs::SweepPlan PlanOf(const FieldSweepRecord& r);
runs::SweepPlan PlanOf(const TemprSweepRecord& r);

// What sets one kind's lines apart when they run.
struct SweepRunKind {
  double startTag;  // the hold's tag up to the wait for the previous run
  double hiVacTag;
  double runTag;  // from the wait for the previous run on
  const char* stopTrace;
  runs::SweepType type;  // the platform limits the line refreshes
  // Shown before the parse; when null, the parsed line's editor text is shown after it instead.
  const char* startingText;
};

// A sweep kind: the line is parsed into a temporary, every refusal releases the hold once, and
// the line becomes the kind's command only once the running measurement has stopped.
template <typename Command>
class SweepCommandClass : public SequenceCommandClass {
 public:
  using Record = decltype(Command::record);

  SweepCommandClass(std::shared_ptr<const SequenceContext> context, const SweepRunKind& kind)
      : context_(std::move(context)), kind_(kind) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int queryAbort) override;
  bool Edit(TSequenceCmd&) override { return false; }
  const Record& RunCommand() const { return runCommand_; }

 private:
  std::shared_ptr<const SequenceContext> context_;
  SweepRunKind kind_;
  Record runCommand_ = Record::Defaults(DefaultsOf(*context_));
};

extern template class SweepCommandClass<THysteresisFieldCmd>;
extern template class SweepCommandClass<THysteresisTemprCmd>;

class FieldSweepCommandClass final : public SweepCommandClass<THysteresisFieldCmd> {
 public:
  explicit FieldSweepCommandClass(std::shared_ptr<const SequenceContext> context);
};

class TemprSweepCommandClass final : public SweepCommandClass<THysteresisTemprCmd> {
 public:
  explicit TemprSweepCommandClass(std::shared_ptr<const SequenceContext> context);
};

}  // namespace sorbex::sequence
