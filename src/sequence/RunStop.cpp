/*
 * Stops AC and DC runs by raising stop requests, waking the run thread and polling the run flags
 * until no run of the requested kind is active. The sequence lines and the host's abort both go
 * through CancelMeasurement.
 */
#include "sequence/RunStop.h"

namespace sorbex::sequence {

namespace {

constexpr std::int64_t kPollMs = 100;
constexpr std::int64_t kQuietBoundMs = 30100;
constexpr std::int64_t kAbsoluteBoundMs = 120000;
constexpr int kRecentring = 3;

// A kind counts as active while it measures or while its start request is still pending; Both
// checks the two kinds.
bool Active(const runs::RunRequests& r, RunKind kind) {
  const bool ac = kind != RunKind::Dc && (r.AcMeasuring.load() != 0 || r.ACStartRequest.load());
  const bool dc = kind != RunKind::Ac && (r.DCRunState.load() > 0 || r.DCStartRequest.load());
  return ac || dc;
}

}  // namespace

bool CancelMeasurement(const SequenceContext& context, RunKind kind) {
  if (context.runs == nullptr) return true;
  runs::RunRequests& r = *context.runs;
  if (kind != RunKind::Dc) {
    r.ACStopRequest = true;
    r.ACStartRequest = false;
  }
  if (kind != RunKind::Ac) {
    r.DCStopRequest = true;
    r.DCStartRequest = false;
  }
  r.RunWakeEvent.Signal();
  // Without a clock there is no wait: the result only says whether the runs had already stopped.
  if (context.clock == nullptr) return !Active(r, kind);
  platform::Clock& clock = *context.clock;
  const std::int64_t start = clock.NowMs();
  std::int64_t quietSince = start;
  while (Active(r, kind)) {
    if ((context.deactivated && context.deactivated()) || context.stop.stop_requested()) return false;
    const std::int64_t now = clock.NowMs();
    // A re-centring within a run takes its time; it counts as progress, up to the absolute bound.
    if (r.DCRunState.load() == kRecentring) quietSince = now;
    // Example: a run that re-centres for 90 s keeps quietSince fresh and may go on until the 120 s
    // bound, while a run that stays quiet times out after 30.1 s.
    if (now - quietSince >= kQuietBoundMs || now - start >= kAbsoluteBoundMs) {
      Trace(context, "Timeout waiting for previous measure to stop");
      Status(context, 1, "Timeout waiting for previous measure to stop");
      return false;
    }
    clock.SleepFor(kPollMs, context.stop);
  }
  return true;
}

int AbortMeasure(const SequenceContext& context, RunKind kind) {
  if (context.runs != nullptr) {
    if (kind == RunKind::Ac) {
      context.runs->ACStopRequest = true;
    } else {
      context.runs->DCStopRequest = true;
    }
  }
  Trace(context, kind == RunKind::Ac ? "Stopping Measurement AbortMeasure (04)" : "Stopping Measurement AbortMesaure (02)");
  Status(context, 0, "Stopping Measurement");
  // Idle is shown only when the wait ended with the run stopped.
  if (CancelMeasurement(context, kind)) Status(context, 0, "Idle");
  return 0;
}

}  // namespace sorbex::sequence
