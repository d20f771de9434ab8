/*
 * Computes one point's DC moment. After the fValid gate it fills the field extremes and checks
 * frequency, amplitude and signal. It then corrects the motion amplitude, divides the hardware
 * response by amplitude and omega, and scales by the calibration and the rotated signal. Last it
 * applies the shrinkage and image corrections. Each refusal goes through Refuse, while notes only
 * record corrections that were skipped, and every intermediate value is traced under kTraceSteps.
 */
#include "dc/DCMoment.h"

#include <cmath>

#include "config/NotSetValue.h"
#include "dc/ResponseModels.h"

namespace sorbex::dc {

namespace {

// A double counts as usable only when it is set and finite.
bool Usable(double v) { return v != NotSetValue && std::isfinite(v); }
bool Usable(const TComplex& z) { return z.IsSet() && z.Finite(); }
// Non-zero needs a squared magnitude above 0, so an unset or non-finite divisor fails too.
bool NonZero(const TComplex& z) { return Usable(z) && z.SquaredMagnitude() > 0; }

// outcome is taken by value so the notes gathered before the refusal stay in the returned copy.
MomentOutcome Refuse(TMeasurementData& d, TMeasurementResults& r, MomentOutcome outcome, std::string reason) {
  d.fValid = false;
  r.fMeasureStatus = kStatusMomentUndefined;
  outcome.result = kMomentRefused;
  outcome.reason = std::move(reason);
  return outcome;
}

}  // namespace

MomentOutcome ComputeDCMoment(TVsmMeasurement& m, const MomentInputs& in) {
  MomentOutcome outcome;
  auto& d = m.fMeasureData;
  auto& r = m.fMeasureResults;
  // An invalid record is left as it is: no extremes, no status, no notes.
  if (!d.fValid) {
    outcome.result = kMomentNotValid;
    return outcome;
  }
  const auto& tr = in.trace;
  const auto& setup = m.fMeasureSetup;
  d.fMinField = config::MinOfSet(d.fKelvraFields2[3], d.fKelvraFields1[3]);
  d.fMaxField = config::MaxOfSet(d.fKelvraFields2[3], d.fKelvraFields1[3]);

  const double f = d.fFrequency;
  // Motion means measure type 2, or type 3 with locate type 3; only then does omega carry the
  // frequency, otherwise it stays (1, 0).
  const bool motion = setup.fMeasureType == 2 || (setup.fMeasureType == 3 && setup.fLocateType == 3);
  const TComplex omega = motion ? TComplex{f, 0} : TComplex{1, 0};
  // Every response is taken at f; a motion at frequency 0 would divide by 0.
  if (!Usable(f) || (motion && !(f > 0))) {
    return Refuse(d, r, outcome, "Moment not computed: the motion frequency is not available");
  }
  if (!Usable(d.fAmplitude)) {
    return Refuse(d, r, outcome, "Moment not computed: the motion amplitude is not available");
  }
  if (!Usable(d.fSignal)) return Refuse(d, r, outcome, "Moment not computed: the pick-up signal is not available");
  const double temperature = config::AverageOfSet(d.fKelvraFields2[2], d.fKelvraFields1[2]);
  const double field = d.fField;
  // These only set notes; ImageResponse and MotionAmplitudeCorrection fall back to (1, 0) on the
  // same inputs.
  if (!ImageInputsUsable(field, temperature)) outcome.notes |= kNoteImageSkipped;
  if (!MotorMassesUsable(in.motor)) outcome.notes |= kNoteMotorMassesInvalid;

  TracePhasor(tr, kTraceSteps, "Raw Signal", d.fSignal);
  // The signal is turned and negated, (R, I) becoming (-I, -R), so (2, 3) becomes (-3, -2).
  const TComplex s{-d.fSignal.I, -d.fSignal.R};
  TracePhasor(tr, kTraceSteps, "Rotated signal", s);
  TracePhasor(tr, kTraceSteps, "Raw Std Dev", d.fSignalStd);

  TComplex a = d.fAmplitude;
  TracePhasor(tr, kTraceSteps, "Raw Amplitude", a);
  // A motor that did not move would otherwise give an infinite moment: 0.04 mm at 15 degrees.
  if (a.Magnitude() < 0.04) a = {0.038636, 0.010352};
  const TComplex motionCorrection = MotionAmplitudeCorrection(in.motor, f, a.Magnitude());
  TracePhasor(tr, kTraceSteps, "Amplitude correction", motionCorrection);
  a = a * motionCorrection;
  TracePhasor(tr, kTraceSteps, "A x Amplitude", a);
  const TComplex signalCorrection = SignalCorrection(in.coil, a.Magnitude());
  TracePhasor(tr, kTraceSteps, "Signal Correction", signalCorrection);
  a = a * signalCorrection;
  TracePhasor(tr, kTraceSteps, "S x Amplitude", a);
  TracePhasor(tr, kTraceSteps, "Omega", omega);

  const TComplex coilResponse = CoilResponse(in.coil.Delay, f);
  TracePhasor(tr, kTraceSteps, "Coil", coilResponse);
  const TComplex board = BoardResponse(in.sorbex, 1, f);
  TracePhasor(tr, kTraceSteps, "Board", board);
  const TComplex h = board * coilResponse;
  TracePhasor(tr, kTraceSteps, "Hardware", h);
  const TComplex calibration{in.coil.DCMomentCalFactor.real(), in.coil.DCMomentCalFactor.imag()};
  TracePhasor(tr, kTraceSteps, "Moment Calibration", calibration);

  // The quotients below give 0 for a zero divisor, which would pass for a valid zero moment.
  if (!NonZero(a)) return Refuse(d, r, outcome, "Moment not computed: the corrected motion amplitude is 0");
  if (!NonZero(h)) return Refuse(d, r, outcome, "Moment not computed: the pick-up response is 0");
  if (!NonZero(calibration)) return Refuse(d, r, outcome, "Moment not computed: the SYSTEM CALIBRATION is 0");

  // k is hardware over amplitude and omega, times calibration: h 1, a 0.04, omega 20 and
  // calibration 1 give 25, then 1.25.
  TComplex k = h / a;
  TracePhasor(tr, kTraceSteps, "HW / Amplitude", k);
  k = k / omega;
  TracePhasor(tr, kTraceSteps, "result / omega", k);
  k = k * calibration;
  TracePhasor(tr, kTraceSteps, "result x calib", k);

  TComplex moment = k * s;
  TracePhasor(tr, kTraceSteps, "result x signal", moment);
  TracePhasor(tr, kTraceSteps, "Moment raw ", moment);
  // The raw moment is stored turned, (R, I) as (I, -R), and before shrinkage and image, which
  // enter only fMomentRI, fMoment and fMomentQ.
  r.fMomentRawRI = {moment.I, -moment.R};
  TracePhasor(tr, kTraceSteps, "Moment raw trans", r.fMomentRawRI);

  const TComplex shrinkage = ShrinkageFactor(in.coil, temperature);
  TracePhasor(tr, kTraceSteps, "Shrinkage", shrinkage);
  const TComplex image = ImageResponse(in.coil, field, temperature, f);
  TracePhasor(tr, kTraceSteps, "Image", image);
  moment = moment * shrinkage / image;
  TracePhasor(tr, kTraceSteps, "Moment ", moment);
  r.fMomentRI = moment;
  r.fMoment = moment.I;
  // fMoment and fMomentQ take the same turn as the raw moment.
  r.fMomentQ = -moment.R;
  // Without a standard deviation the cell stays empty rather than showing the mark's magnitude.
  r.fMStdDev = Usable(d.fSignalStd) ? d.fSignalStd.Magnitude() * k.Magnitude() : NotSetValue;
  TracePhasor(tr, kTraceMinMax, "MinMax sample final DC", TComplex{d.fMinTemperature, d.fMaxTemperature});

  // image is checked only now because it divides after the raw moment; a refusal here leaves the
  // values just written in r.
  if (!NonZero(image) || !Usable(moment) || !Usable(r.fMomentRawRI) || !std::isfinite(r.fMStdDev)) {
    return Refuse(d, r, outcome, "Moment not computed: the result is not a finite number");
  }
  return outcome;
}

}  // namespace sorbex::dc
