#pragma once
// The field and temperature sweep kinds: making commands, running a line, and the host's abort.
// A line is parsed into a temporary; the running measurement is stopped before the line becomes
// the sweep the measurement thread runs.
#include <memory>
#include <string>

#include "runs/SweepPlan.h"
#include "sequence/SequenceContext.h"
#include "sequence/THysteresisFieldCmd.h"
#include "sequence/THysteresisTemprCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

// The sweep the measurement thread runs for a parsed line (GetNumFields already called).
runs::SweepPlan PlanOf(const FieldSweepRecord& r);
runs::SweepPlan PlanOf(const TemprSweepRecord& r);

class FieldSweepCommandClass final : public SequenceCommandClass {
 public:
  explicit FieldSweepCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int queryAbort) override;
  bool Edit(TSequenceCmd&) override { return false; }
  const FieldSweepRecord& RunCommand() const { return runCommand_; }

 private:
  std::shared_ptr<const SequenceContext> context_;
  FieldSweepRecord runCommand_ = FieldSweepRecord::Defaults(DefaultsOf(*context_));
};

class TemprSweepCommandClass final : public SequenceCommandClass {
 public:
  explicit TemprSweepCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int queryAbort) override;
  bool Edit(TSequenceCmd&) override { return false; }
  const TemprSweepRecord& RunCommand() const { return runCommand_; }

 private:
  std::shared_ptr<const SequenceContext> context_;
  TemprSweepRecord runCommand_ = TemprSweepRecord::Defaults(DefaultsOf(*context_));
};

}  // namespace sorbex::sequence
