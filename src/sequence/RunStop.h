#pragma once
// Stopping the measurement runs from a sequence command or the host's abort.
#include "sequence/SequenceContext.h"

namespace sorbex::sequence {

enum class RunKind { Ac = 1, Dc = 2, Both = 3 };

// Raises the stop requests of the kind (and drops a start not yet taken), then waits until no run
// of that kind is active: true then. The wait gives up after about 30 s without progress, longer
// while a run re-centres but never past 2 min, with a status line; it ends at once at deactivation.
bool CancelMeasurement(const SequenceContext& context, RunKind kind);

// The host's abort of a running AC or DC command: stop requests, status lines, the wait.
int AbortMeasure(const SequenceContext& context, RunKind kind);

}  // namespace sorbex::sequence
