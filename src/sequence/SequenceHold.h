#pragma once
// The host's sequence hold as a sequence command sees it: released exactly once on every path,
// unless the command handed it to a run, which then releases it when it ends.
#include "sequence/SequenceContext.h"

namespace sorbex::sequence {

class SequenceHold {
 public:
  SequenceHold(const SequenceContext& context, double tag) : context_(context), tag_(tag) {}
  ~SequenceHold() { Release(); }
  SequenceHold(const SequenceHold&) = delete;
  SequenceHold& operator=(const SequenceHold&) = delete;

  // The tag the release will carry, naming the path that ends the command.
  void SetTag(double tag) { tag_ = tag; }
  // Releases now; later calls and the destructor do nothing.
  void Release();
  // A run started and releases the hold when it ends.
  void HandToRun() { done_ = true; }
  bool Done() const { return done_; }

 private:
  const SequenceContext& context_;
  double tag_;
  bool done_ = false;
};

}  // namespace sorbex::sequence
