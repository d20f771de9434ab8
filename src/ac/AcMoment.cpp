/*
 * Computes the AC moment of one measurement. The pick-up signal is divided by the calibration-coil
 * signal and conjugated, then scaled by the coil's delay response, the moment calibration factor
 * and the drive amplitude, then divided by the conjugated image response. The fundamental is
 * computed first, then each harmonic 2 to 10 whose bit is set in fACharmonics; the harmonics reuse
 * the same calibration signal, factor and amplitude. All results are stored and fValid is set
 * before any validity check; only the checks at the end decide whether to clear fValid and refuse.
 * StepTrace carries the trace and a label prefix so the fundamental and the harmonics share the
 * same helpers.
 */
#include "ac/AcMoment.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "ac/AcImageResponse.h"
#include "config/NotSetValue.h"
#include "dc/ResponseModels.h"

namespace sorbex::ac {

using dc::kTraceSteps;
using dc::TComplex;
using dc::TracePhasor;

namespace {

// Cap on the frequency at which the coil and image models are evaluated. Example: a 3000 Hz
// fundamental's 4th harmonic, 12000 Hz, is evaluated at 10000.
constexpr double kMaxEvaluationFrequency = 10000;

// Packs magnitude and phase into the real and imaginary parts, so the generic phasor trace can
// show them.
void TraceMagnitudePhase(const dc::PhasorTrace& tr, std::string_view label, const TComplex& z) {
  double magnitude = 0;
  double phase = 0;
  dc::MagnitudeAndPhase(z, magnitude, phase);
  TracePhasor(tr, kTraceSteps, label, TComplex{magnitude, phase});
}

bool Finite(double v) { return std::isfinite(v); }
// Rejects the NotSetValue marker as well as NaN and infinities.
bool Usable(double v) { return v != dc::NotSetValue && Finite(v); }
bool Usable(const TComplex& z) { return z.IsSet() && z.Finite(); }

// Why the run's inputs give no moment, empty when they are usable. An unset drive would scale the
// moment by -99999999, and a drive of 0 would pass for a valid zero moment.
std::string UnusableInput(const dc::TMeasurementData& d) {
  // The checks run in order and the first failure gives the only reason reported.
  if (!Usable(d.fACActualAmplitude)) return "AC moment not valid: the drive amplitude is not available";
  if (d.fACActualAmplitude == 0) return "AC moment not valid: the drive amplitude is 0";
  if (!Usable(d.fACActualFrequency)) return "AC moment not valid: the drive frequency is not available";
  if (!Usable(d.fACSignal)) return "AC moment not valid: the pick-up signal is not available";
  return {};
}

// The step trace of the fundamental ("" prefix) or of a harmonic ("Harmonic "); labels are only
// built when the steps are traced, so the untraced computation allocates nothing.
struct StepTrace {
  const dc::PhasorTrace& tr;
  std::string_view prefix;
  // Tests the kTraceSteps bit of debugMode; both operator() and callers use it to skip building
  // labels.
  bool On() const { return (tr.debugMode & kTraceSteps) != 0; }
  std::string Label(std::string_view label) const { return std::string(prefix).append(label); }
  void operator()(std::string_view label, const TComplex& z) const {
    if (On()) TracePhasor(tr, kTraceSteps, Label(label), z);
  }
};

// The signal over the calibration signal, conjugated to the moment's phase convention.
TComplex Uncalibrated(const StepTrace& step, const TComplex& signal, const TComplex& calibration) {
  TComplex chi = signal / calibration;
  step("uncal susceptibliy raw)", chi);
  // Conjugation negates the imaginary part, e.g. (1, 2) becomes (1, -2).
  chi = chi.Conj();
  step("uncal susceptibliy corrected", chi);
  // The magnitude/phase line is traced only when steps are on, because building its label
  // allocates.
  if (step.On()) TraceMagnitudePhase(step.tr, step.Label("uncal susceptibliy/phase"), chi);
  return chi;
}

// The raw moment with the chamber's image response at `frequency` taken out.
TComplex ImageCorrected(const StepTrace& step, const TComplex& raw, const dc::MomentInputs& in, double field,
                        double temperature, double frequency) {
  // For harmonics, frequency is the already capped fk.
  TComplex image = ACImageResponse(in.coil, field, temperature, frequency, in.debugTemperature);
  step("Image", image);
  image = image.Conj();
  step("Image corrected", image);
  const TComplex moment = raw / image;
  // The raw value is traced first, so the trace shows the value before and after the image
  // division.
  step("Final moment moment ", raw);
  step("Final moment", moment);
  return moment;
}

}  // namespace

// outcome is returned as constructed unless the image note is added or a check at the end refuses
// the result.
dc::MomentOutcome ComputeACMoment(dc::TVsmMeasurement& m, const dc::MomentInputs& in) {
  dc::MomentOutcome outcome;
  auto& d = m.fMeasureData;
  auto& r = m.fMeasureResults;
  const auto& tr = in.trace;
  const auto& coil = in.coil;

  // s is also the divisor for the relative standard deviation below.
  const TComplex s = d.fACSignal;
  TracePhasor(tr, kTraceSteps, "Raw AC Signal", s);
  TracePhasor(tr, kTraceSteps, "Raw Std Dev", d.fACSignalStdDev);
  const TComplex c = d.fACcalBB;
  TracePhasor(tr, kTraceSteps, "Raw Cal Signal", c);

  const TComplex chi = Uncalibrated({tr, ""}, s, c);

  const double f = d.fACActualFrequency;
  TracePhasor(tr, kTraceSteps, "Frequency", f);
  const TComplex a{d.fACActualAmplitude, 0};
  TracePhasor(tr, kTraceSteps, "Drive Amplitude", a);
  // The coil response uses the actual measured frequency, not the set-point.
  const TComplex h = dc::CoilResponse(coil.AcDelay, f);
  TracePhasor(tr, kTraceSteps, "Coil", h);
  // The same h is traced under two labels.
  TracePhasor(tr, kTraceSteps, "Hardware", h);
  // k is rebuilt from the real and imaginary parts of ACMomentCalFactor.
  const TComplex k{coil.ACMomentCalFactor.real(), coil.ACMomentCalFactor.imag()};
  TracePhasor(tr, kTraceSteps, "Moment Calibration", k);
  const TComplex g = h * k * a;

  const TComplex raw = g * chi;
  TracePhasor(tr, kTraceSteps, "Moment raw ", raw);
  // The raw moment is stored before the image correction and is kept even if the result is
  // refused.
  r.fMomentRawRI = raw;

  const double field = d.fField;
  const double temperature = d.fTemperature;
  // The correction below still runs; the note only records that ACImageInputsUsable rejected the
  // field, temperature or debug temperature.
  if (!ACImageInputsUsable(field, temperature, in.debugTemperature)) outcome.notes |= dc::kNoteImageSkipped;
  const TComplex moment = ImageCorrected({tr, ""}, raw, in, field, temperature, f);

  // Scales the moment by the relative standard deviation of the signal. Example: s = (2, 0) and
  // std dev (0.02, 0) give moment × 0.01.
  const TComplex sigma = moment * d.fACSignalStdDev / s;
  TracePhasor(tr, kTraceSteps, "Std Dev", sigma);
  r.fACMStdDev = sigma;
  r.fACMomentRI = moment;
  TracePhasor(tr, kTraceSteps, "Std V/V Std cV", moment);
  dc::MagnitudeAndPhase(moment, r.fACMoment, r.fACPhase);
  // Set before validation; the checks at the end clear it again.
  d.fValid = true;

  TracePhasor(tr, dc::kTraceMinMax, "MinMax sample final AC", TComplex{d.fMinTemperature, d.fMaxTemperature});
  // The field range comes from element 3 of both field arrays, combined through MinOfSet and
  // MaxOfSet.
  d.fMinField = config::MinOfSet(d.fKelvraFields2[3], d.fKelvraFields1[3]);
  d.fMaxField = config::MaxOfSet(d.fKelvraFields2[3], d.fKelvraFields1[3]);

  // Collects every computed value, so one NaN or infinity anywhere refuses the whole result.
  bool finite = raw.Finite() && moment.Finite() && sigma.Finite() && Finite(r.fACMoment) && Finite(r.fACPhase);
  const int mask = m.fMeasureSetup.fACharmonics;
  for (int harmonic = 2; harmonic <= 10; ++harmonic) {
    // Harmonic k is bit k−1, so bit 0 is never read. Example: mask 6 selects harmonics 2 and 3.
    if ((mask & (1 << (harmonic - 1))) == 0) continue;
    // Slot 0 holds harmonic 2 and slot 8 holds harmonic 10. Unselected slots are left untouched.
    const auto i = static_cast<std::size_t>(harmonic - 2);
    TracePhasor(tr, kTraceSteps, "Harmonic number/frequency", TComplex{static_cast<double>(harmonic), harmonic * f});
    const TComplex sk = d.f_hACSignal[i];
    TracePhasor(tr, kTraceSteps, "Harmonic Raw AC Signal", sk);
    TracePhasor(tr, kTraceSteps, "Harmonic Raw Std Dev", d.f_hACSignalStdDev[i]);
    // Every harmonic is divided by the fundamental's calibration signal c.
    const TComplex chiK = Uncalibrated({tr, "Harmonic "}, sk, c);
    // The coil and image models are not defined above 10 kHz; higher harmonics take their value there.
    const double fk = std::min(harmonic * f, kMaxEvaluationFrequency);
    const TComplex hk = dc::CoilResponse(coil.AcDelay, fk);
    TracePhasor(tr, kTraceSteps, "Harmonic Coil", hk);
    // Same chain as the fundamental, with the coil response at the capped harmonic frequency.
    const TComplex rawK = hk * k * a * chiK;
    TracePhasor(tr, kTraceSteps, "Harmonic Moment raw ", rawK);
    r.f_hACMomentRawRI[i] = rawK;
    const TComplex momentK = ImageCorrected({tr, "Harmonic "}, rawK, in, field, temperature, fk);
    // Relative standard deviation of the harmonic's own signal, as for the fundamental.
    const TComplex sigmaK = momentK * d.f_hACSignalStdDev[i] / sk;
    TracePhasor(tr, kTraceSteps, "Harmonic Std Dev", sigmaK);
    r.f_hACMStdDev[i] = sigmaK;
    r.f_hACMomentRI[i] = momentK;
    TracePhasor(tr, kTraceSteps, "Harmonic Std V/V Std cV", momentK);
    dc::MagnitudeAndPhase(momentK, r.f_hACMoment[i], r.f_hACPhase[i]);
    // Harmonic results join the same finite flag as the fundamental.
    finite = finite && rawK.Finite() && momentK.Finite() && sigmaK.Finite() && Finite(r.f_hACMoment[i]) &&
             Finite(r.f_hACPhase[i]);
  }

  // The quotients give 0 for a zero divisor: a dead calibration coil would read as a valid 0.
  const double minimum = in.sorbex.MinSignalAmplitude;
  // Input reasons take priority over the calibration checks, and those over the finiteness check.
  // When all checks pass, fValid stays true and result is unchanged. A refusal keeps the stored
  // values.
  if (std::string reason = UnusableInput(d); !reason.empty()) {
    d.fValid = false;
    r.fMeasureStatus = dc::kStatusMomentUndefined;
    outcome.result = dc::kMomentRefused;
    outcome.reason = std::move(reason);
  } else if (!Usable(c) || !(c.SquaredMagnitude() > 0) || c.Magnitude() < minimum) {
    d.fValid = false;
    r.fMeasureStatus = dc::kStatusNoCalibrationSignal;
    outcome.result = dc::kMomentRefused;
    // Distinguishes an unset or non-finite calibration signal from one that is only below
    // MinSignalAmplitude.
    outcome.reason = Usable(c)
                         ? "AC moment not valid: the calibration coil signal is below the minimum signal of the module"
                         : "AC moment not valid: the calibration coil signal is not available";
  } else if (!finite || !(k.SquaredMagnitude() > 0)) {
    d.fValid = false;
    r.fMeasureStatus = dc::kStatusMomentUndefined;
    outcome.result = dc::kMomentRefused;
    outcome.reason = !finite ? "AC moment not valid: the result is not a finite number"
                             : "AC moment not valid: the SUSCEPTIBILITY CALIBRATION is 0";
  }
  return outcome;
}

}  // namespace sorbex::ac
