#pragma once
// The main window poll's state, as the poll timer's Tag carries it.

namespace sorbex::session {

enum class PollTag : int {
  Stopped = 0,        // deactivation: the timer is never armed again
  InitRequested = 1,  // installation armed it: the next tick initialises
  Initialising = 2,   // ticks are ignored
  Running = 3,
};

}  // namespace sorbex::session
