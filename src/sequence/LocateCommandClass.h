#pragma once
// The centring command kind ("SRX2LS"): making commands, running a line through the locate thread
// (or, while a continuous DC run measures, between its points), and aborting the centring it runs.
#include <memory>
#include <string>

#include "sequence/SequenceContext.h"
#include "sequence/TLocateCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

class LocateCommandClass final : public SequenceCommandClass {
 public:
  explicit LocateCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  // Every path that does not hand the line to the locate thread releases the hold once, with a
  // status line; the locate thread releases it when its operation ends.
  int RunSeqCmd(const std::string& params) override;
  // Cancels the centring the locate thread is running.
  int AbortMeasure(int queryAbort) override;
  bool Edit(TSequenceCmd&) override { return false; }

 private:
  std::shared_ptr<const SequenceContext> context_;
};

}  // namespace sorbex::sequence
