#pragma once
// The AC and DC command kinds: making commands, running a line, and the host's abort. Each keeps
// the record it last handed to a run; the run works on its own copy.
#include <memory>
#include <string>

#include "sequence/SequenceContext.h"
#include "sequence/TACMeasureCmd.h"
#include "sequence/TDCMeasureCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

class AcCommandClass final : public SequenceCommandClass {
 public:
  explicit AcCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int queryAbort) override;
  bool Edit(TSequenceCmd&) override { return false; }
  const AcCommandRecord& RunCommand() const { return runCommand_; }

 private:
  std::shared_ptr<const SequenceContext> context_;
  AcCommandRecord runCommand_ = AcCommandRecord::Defaults(DefaultsOf(*context_));
};

class DcCommandClass final : public SequenceCommandClass {
 public:
  explicit DcCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int queryAbort) override;
  bool Edit(TSequenceCmd&) override { return false; }
  const DcCommandRecord& RunCommand() const { return runCommand_; }

 private:
  std::shared_ptr<const SequenceContext> context_;
  DcCommandRecord runCommand_ = DcCommandRecord::Defaults(DefaultsOf(*context_));
};

}  // namespace sorbex::sequence
