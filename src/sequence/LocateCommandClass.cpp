/*
 * Runs the Locate sequence line. After parsing and range-checking the method, it refuses
 * touchdowns while they are disabled and AC scans in HiVac, then logs a method line. A centring
 * method can be handed to a DC run that is already measuring through the RunRequests flags.
 * Otherwise a LocateCommand is built with the defaults' delta settings and passed to
 * requestLocate, and the hold goes with it. AbortMeasure forwards to cancelLocate when that
 * callback is set.
 */
#include "sequence/LocateCommandClass.h"

#include "locate/LocateStatus.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "sequence/SequenceHold.h"

namespace sorbex::sequence {

namespace {

std::string Now(const SequenceContext& c) {
  // The process clock is used when the context has none.
  const platform::Clock& clock = c.clock != nullptr ? *c.clock : platform::ProcessClock();
  return platform::FormatDateTime(clock.WallNow());
}

std::string MethodLine(const SequenceContext& c, const LocateCommandRecord& r) {
  switch (r.MeasureType) {
    case locate::kMethodTouchdown: return "Locating sample by Touchdown " + Now(c);
    case locate::kMethodAcScan: return "Locating sample by AC Scan " + Now(c);
    case locate::kMethodDcScan: return "Locating sample by DC Scan " + Now(c);
    // Defining or moving reports the location instead of the time.
    case locate::kMethodDefineCentre: return platform::Format("Defining sample location at %g mm", r.Location);
    case locate::kMethodMoveSample: return platform::Format("Moving sample to location %g mm", r.Location);
    default: return "Locating motor home position " + Now(c);
  }
}

}  // namespace

std::unique_ptr<TSequenceCmd> LocateCommandClass::Create(const TSequenceCmd* copyOf) const {
  if (const auto* from = dynamic_cast<const TLocateCmd*>(copyOf)) return from->Copy();
  return std::make_unique<TLocateCmd>(DefaultsOf(*context_));
}

int LocateCommandClass::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  SequenceHold hold(c, 1.15);
  LocateCommandRecord cmd;
  if (!TLocateCmd::Parse(ParamsOf(params, TLocateCmd::kName), cmd)) {
    RefuseParse(c, params);
    return 0;
  }
  if (cmd.MeasureType < locate::kMethodTouchdown || cmd.MeasureType > locate::kMethodHome) {
    Status(c, 1, "Unable to run the centring command, unknown method " + std::to_string(cmd.MeasureType));
    return 0;
  }
  // A missing touchdownsEnabled callback counts as disabled. A missing chamberInHiVac callback, by
  // contrast, never blocks an AC scan.
  if (cmd.MeasureType == locate::kMethodTouchdown && !(c.touchdownsEnabled && c.touchdownsEnabled())) {
    hold.SetTag(1.13);
    Status(c, 0, "Touchdowns are disabled " + Now(c));
    return 0;
  }
  if (cmd.MeasureType == locate::kMethodAcScan && c.chamberInHiVac && c.chamberInHiVac()) {
    hold.SetTag(1.14);
    Status(c, 102, "Cannot start sample centering when the chamber is in HiVac.");
    return 0;
  }
  Status(c, 0, MethodLine(c, cmd));
  // A continuous DC run centres between its points; the sequence goes on meanwhile. Only the
  // centring methods: a location to define or move to has no place in the run's request.
  const bool centring = cmd.MeasureType <= locate::kMethodDcScan;
  // The request is made only when a run is measuring (state 1, so not idle or re-centring) and its
  // command has MeasureType 0.
  if (centring && c.runs != nullptr && c.runs->DCRunState.load() == 1 && c.runs->DcCommand().MeasureType == 0) {
    // The kind is stored before the request flag, so a run that sees the flag reads the matching
    // kind.
    c.runs->LocateKind.store(cmd.MeasureType);
    c.runs->LocateRequest.store(true);
    c.runs->RunWakeEvent.Signal();
    hold.SetTag(1.5);
    return 0;
  }
  if (!c.requestLocate) {
    Status(c, 1, "Unable to run the centring command, the instrument is not running.");
    return 0;
  }
  locate::LocateCommand request;
  request.method = cmd.MeasureType;
  request.location = cmd.Location;
  request.drive.amplitudeOe = cmd.Amplitude;
  request.drive.frequencyHz = cmd.Frequency;
  request.autoCenter = cmd.AutoCenter;
  const CommandDefaults defaults = DefaultsOf(c);
  request.deltaTime = defaults.deltaTime;
  request.deltaTemperature = defaults.deltaTemperature;
  request.deltaField = defaults.deltaField;
  if (!c.requestLocate(request)) {
    Status(c, 1, "Unable to run the centring command, the locate thread is not running.");
    return 0;
  }
  // The locate thread releases the hold when its operation ends.
  hold.HandToRun();
  return 0;
}

// The level argument is ignored, and nothing happens when no cancel callback is set.
int LocateCommandClass::AbortMeasure(int) {
  if (context_->cancelLocate) context_->cancelLocate();
  return 0;
}

}  // namespace sorbex::sequence
