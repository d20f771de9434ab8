/*
 * Centres the sample through the option. It fills the coil's sample offset when unset, runs a
 * touchdown that yields the centre, records the bottom, then moves the sample there.
 */
#include "MeasureCentre.h"

#include "config/NotSetValue.h"
#include "locate/CenterSample.h"
#include "locate/LocateStatus.h"
#include "platform/Format.h"

namespace sorbex::app {
namespace {

// Keeps the fields filled so far and adds the reason, so a failed result still shows the offset
// and any bottom found.
SampleCentre Refused(SampleCentre centre, std::string why) {
  centre.ok = false;
  centre.failure = std::move(why);
  return centre;
}

}  // namespace

SampleCentre PlaceSampleAtCentre(session::InstrumentSession& session, double descriptionOffsetMm) {
  SampleCentre c;
  const std::shared_ptr<ac::TSorbexModule> module = session.AcModule();
  if (!session.Motor() || !module) return Refused(c, "The option has no motor or no AC module to centre the sample with");
  config::TCoilCalibration& coil = module->Coil();
  c.offsetFromOption = coil.SampleOffset != config::NotSetValue;
  // As the installation would enter it.
  if (!c.offsetFromOption) coil.SampleOffset = descriptionOffsetMm;
  c.offsetMm = coil.SampleOffset;
  c.coilCentreMm = coil.CoilCenter;

  const locate::LocateContext ctx = session.MakeLocateContext();
  const int touchdown = locate::CenterSampleClaiming(ctx, locate::kMethodTouchdown, c.centreMm, {});
  if (touchdown != locate::kLocateDone) {
    return Refused(c, touchdown == locate::kLocateCancelled ? "The touchdown was cancelled"
                                                             : "The touchdown found no bottom to centre the sample from");
  }
  c.floorMm = session.Locate().PendingTouchdown();
  // The move gets a copy, so that whatever the call does with its position argument leaves
  // c.centreMm as the touchdown's centre.
  double at = c.centreMm;
  if (const int moved = locate::CenterSampleClaiming(ctx, locate::kMethodMoveSample, at, {}); moved != 0) {
    return Refused(c, platform::Format("The move to the sample centre %.3f mm failed (%d)", c.centreMm, moved));
  }
  c.ok = true;
  return c;
}

}  // namespace sorbex::app
