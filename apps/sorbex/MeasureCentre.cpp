#include "MeasureCentre.h"

#include "bus/MotorDictionary.h"
#include "config/NotSetValue.h"
#include "platform/Format.h"

namespace sorbex::app {
namespace {

SampleCentre Refused(SampleCentre centre, std::string why) {
  centre.ok = false;
  centre.failure = std::move(why);
  return centre;
}

}  // namespace

SampleCentre PlaceSampleAtCentre(session::InstrumentSession& session, double descriptionOffsetMm) {
  SampleCentre c;
  const std::shared_ptr<bus::TMotor> motor = session.Motor();
  const std::shared_ptr<ac::TSorbexModule> module = session.AcModule();
  if (!motor || !module) return Refused(c, "The option has no motor or no AC module to centre the sample with");
  const bus::HardwareClaim claim = session.Hardware().TryAcquire();
  if (!claim) return Refused(c, claim.refusal);

  bus::TMotor& m = *motor;
  double position = 0;
  if (m.SendSDO(bus::motor::kVelocity, m.Calibration.TouchdownVelocity) != 0 ||
      m.ReadSDO(bus::motor::kActualPosition, position) != 0) {
    return Refused(c, "Cannot set up the motor for the touchdown");
  }
  bus::MoveReport report;
  m.MoveToPosition(bus::TMotor::kStallThreshold, -1, position - m.Calibration.MaxTravel, &report);
  if (report.outcome != bus::MoveOutcome::kStalled) {
    return Refused(c, platform::Format("The touchdown %s at %.3f mm instead of stopping on the floor",
                                       bus::MoveOutcomeText(report.outcome), report.position));
  }
  if (m.ReadSDO(bus::motor::kActualPosition, c.floorMm) != 0) return Refused(c, "Cannot read the motor position");
  c.coilCentreMm = module->Coil().CoilCenter;
  const double optionOffset = module->Coil().SampleOffset;
  c.offsetFromOption = optionOffset != config::NotSetValue;
  c.offsetMm = c.offsetFromOption ? optionOffset : descriptionOffsetMm;
  c.centreMm = c.floorMm + c.coilCentreMm - c.offsetMm;
  if (m.SendSDO(bus::motor::kVelocity, m.Calibration.MoveVelocity) != 0) {
    return Refused(c, "Cannot set the motor velocity");
  }
  const int status = m.MoveToPosition(bus::TMotor::kStallThreshold, 1, c.centreMm, &report);
  if (status != 0 || report.outcome != bus::MoveOutcome::kReached) {
    return Refused(c, platform::Format("The move to the sample centre %s at %.3f mm (target %.3f mm)",
                                       bus::MoveOutcomeText(report.outcome), report.position, c.centreMm));
  }
  session.SetSampleCenter(c.centreMm);
  c.ok = true;
  return c;
}

}  // namespace sorbex::app
