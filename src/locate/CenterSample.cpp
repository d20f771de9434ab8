/*
 * Dispatches one centring method: touchdown, AC or DC scan, defined centre, sample move or homing.
 * A touchdown, a scan or a defined centre that succeeds goes through Centred. Centred stores the
 * centre as the sample centre, passes it to updateCenter and builds a fresh locate row. The
 * pending locate row is cleared before any method runs, so a failure leaves none behind.
 * CenterSampleClaiming wraps the dispatch for callers that do not already hold the hardware.
 */
#include "locate/CenterSample.h"

#include "locate/BuildLocateRow.h"
#include "locate/CenterScan.h"
#include "locate/HomeMotor.h"
#include "locate/LocateStatus.h"
#include "locate/MoveSample.h"
#include "locate/Touchdown.h"
#include "platform/Format.h"

namespace sorbex::locate {

namespace {

// ctx.state is used without a null check, so every caller of CenterSample must supply it.
void Centred(const LocateContext& ctx, int locateType, double centre) {
  ctx.state->SetSampleCenter(centre);
  if (ctx.updateCenter) ctx.updateCenter(centre);
  BuildLocateRow(ctx, locateType, centre);
}

}  // namespace

std::string LocationRefusal(const LocateContext& ctx, double position) {
  const auto motor = ctx.motor ? ctx.motor() : nullptr;
  if (!motor) return "Invalid Center/Location: the motor is not connected";
  const config::TMotorCalibration& cal = motor->Calibration;
  // The bounds are inclusive: with MinPosition 0 and MaxPosition 20, a position of 20.000 is
  // accepted and 20.001 is refused.
  if (position >= cal.MinPosition && position <= cal.MaxPosition) return {};
  return platform::Format("Invalid Center/Location [%.3f to %.3f mm]", cal.MinPosition, cal.MaxPosition);
}

int CenterSample(const LocateContext& ctx, int method, double& centre, const bus::HardwareToken& token,
                 std::stop_token stop, ScanDrive drive) {
  // Cleared first, so that a method that fails or stops early leaves no row from an earlier
  // centring.
  ctx.state->ClearPendingLocateRow();
  switch (method) {
    case kMethodNone:
      return kLocateDone;
    case kMethodTouchdown: {
      double found = 0;
      const int result = Touchdown(ctx, found, false, token, stop);
      if (result != kLocateDone) return result;
      // The touchdown's own row gives way to the dispatcher's.
      centre = found;
      Centred(ctx, kLocateTypeTouchdown, centre);
      return kLocateDone;
    }
    case kMethodAcScan:
    case kMethodDcScan: {
      ScanRequest request;
      request.kind = method;
      request.acAmplitudeOe = drive.amplitudeOe;
      request.acFrequencyHz = drive.frequencyHz;
      ScanOutcome outcome;
      const int result = CenterScan(ctx, request, outcome, token, stop);
      // Any nonzero scan state, such as failed, cancelled or out of range, is passed up unchanged,
      // and the centre is left untouched.
      if (result != 0) return result;
      // A scan that answers success without a centre found nothing.
      if (outcome.centre == config::NotSetValue) return kLocateFailed;
      centre = outcome.centre;
      Centred(ctx, kLocateTypeScan, centre);
      return kLocateDone;
    }
    case kMethodDefineCentre: {
      // A defined centre is checked against the connected motor's travel; a missing motor also
      // produces a refusal text and therefore fails.
      if (const std::string refusal = LocationRefusal(ctx, centre); !refusal.empty()) {
        if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, refusal);
        return kLocateFailed;
      }
      Centred(ctx, kLocateTypeDefined, centre);
      return kLocateDone;
    }
    case kMethodMoveSample:
      // MoveSample produces its own status, and the dispatcher neither sets the sample centre nor
      // builds a row for it.
      return MoveSample(ctx, centre, token, stop);
    case kMethodHome: {
      double found = 0;
      const int result = HomeMotor(ctx, found, token, stop);
      // Homing hands back the position it found but does not make it the sample centre or write a
      // locate row.
      if (result == kLocateDone) centre = found;
      return result;
    }
    default:
      // Any unlisted method answers 1 and changes nothing.
      return 1;
  }
}

int CenterSampleClaiming(const LocateContext& ctx, int method, double& centre, std::stop_token stop, ScanDrive drive) {
  bus::HardwareClaim claim = ctx.hardware->TryAcquire();
  if (!claim) {
    // The refusal carries its own text, which is reported at level 2 before failing.
    if (ctx.logs != nullptr) ctx.logs->statusLine.Report(2, claim.refusal);
    return kLocateFailed;
  }
  return CenterSample(ctx, method, centre, *claim.token, stop, drive);
}

}  // namespace sorbex::locate
