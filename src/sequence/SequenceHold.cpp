/*
 * Releases the host's hold at most once, with the tag last set.
 */
#include "sequence/SequenceHold.h"

namespace sorbex::sequence {

void SequenceHold::Release() {
  if (done_) return;
  done_ = true;
  if (context_.releaseHoldoff) context_.releaseHoldoff(tag_);
}

}  // namespace sorbex::sequence
