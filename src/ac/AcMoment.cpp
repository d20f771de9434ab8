#include "ac/AcMoment.h"

#include <algorithm>
#include <cmath>

#include "ac/AcImageResponse.h"
#include "datafile/DatafileRow.h"
#include "dc/ResponseModels.h"

namespace sorbex::ac {

using dc::kTraceSteps;
using dc::TComplex;
using dc::TracePhasor;

namespace {

constexpr double kMaxEvaluationFrequency = 10000;

void TraceMagnitudePhase(const dc::PhasorTrace& tr, const char* label, const TComplex& z) {
  double magnitude = 0;
  double phase = 0;
  dc::MagnitudeAndPhase(z, magnitude, phase);
  TracePhasor(tr, kTraceSteps, label, TComplex{magnitude, phase});
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

dc::MomentOutcome ComputeACMoment(dc::TVsmMeasurement& m, const dc::MomentInputs& in) {
  dc::MomentOutcome outcome;
  auto& d = m.fMeasureData;
  auto& r = m.fMeasureResults;
  const auto& tr = in.trace;
  const auto& coil = in.coil;

  const TComplex s = d.fACSignal;
  TracePhasor(tr, kTraceSteps, "Raw AC Signal", s);
  TracePhasor(tr, kTraceSteps, "Raw Std Dev", d.fACSignalStdDev);
  const TComplex c = d.fACcalBB;
  TracePhasor(tr, kTraceSteps, "Raw Cal Signal", c);

  TComplex chi = s / c;
  TracePhasor(tr, kTraceSteps, "uncal susceptibliy raw)", chi);
  chi = chi.Conj();
  TracePhasor(tr, kTraceSteps, "uncal susceptibliy corrected", chi);
  TraceMagnitudePhase(tr, "uncal susceptibliy/phase", chi);

  const double f = d.fACActualFrequency;
  TracePhasor(tr, kTraceSteps, "Frequency", f);
  const TComplex a{d.fACActualAmplitude, 0};
  TracePhasor(tr, kTraceSteps, "Drive Amplitude", a);
  const TComplex h = dc::CoilResponse(coil.AcDelay, f);
  TracePhasor(tr, kTraceSteps, "Coil", h);
  TracePhasor(tr, kTraceSteps, "Hardware", h);
  const TComplex k{coil.ACMomentCalFactor.real(), coil.ACMomentCalFactor.imag()};
  TracePhasor(tr, kTraceSteps, "Moment Calibration", k);
  const TComplex g = h * k * a;

  const TComplex raw = g * chi;
  TracePhasor(tr, kTraceSteps, "Moment raw ", raw);
  r.fMomentRawRI = raw;

  const double field = d.fField;
  const double temperature = d.fTemperature;
  if (!ACImageInputsUsable(field, temperature, in.debugTemperature)) outcome.notes |= dc::kNoteImageSkipped;
  TComplex image = ACImageResponse(coil, field, temperature, f, in.debugTemperature);
  TracePhasor(tr, kTraceSteps, "Image", image);
  image = image.Conj();
  TracePhasor(tr, kTraceSteps, "Image corrected", image);
  const TComplex moment = raw / image;
  TracePhasor(tr, kTraceSteps, "Final moment moment ", raw);
  TracePhasor(tr, kTraceSteps, "Final moment", moment);

  const TComplex sigma = moment * d.fACSignalStdDev / s;
  TracePhasor(tr, kTraceSteps, "Std Dev", sigma);
  r.fACMStdDev = sigma;
  r.fACMomentRI = moment;
  TracePhasor(tr, kTraceSteps, "Std V/V Std cV", moment);
  dc::MagnitudeAndPhase(moment, r.fACMoment, r.fACPhase);
  d.fValid = true;

  TracePhasor(tr, dc::kTraceMinMax, "MinMax sample final AC", TComplex{d.fMinTemperature, d.fMaxTemperature});
  d.fMinField = datafile::MinOfSet(d.fKelvraFields2[3], d.fKelvraFields1[3]);
  d.fMaxField = datafile::MaxOfSet(d.fKelvraFields2[3], d.fKelvraFields1[3]);

  bool finite = raw.Finite() && moment.Finite() && sigma.Finite() && Finite(r.fACMoment) && Finite(r.fACPhase);
  const int mask = m.fMeasureSetup.fACharmonics;
  for (int harmonic = 2; harmonic <= 10; ++harmonic) {
    if ((mask & (1 << (harmonic - 1))) == 0) continue;
    const auto i = static_cast<std::size_t>(harmonic - 2);
    TracePhasor(tr, kTraceSteps, "Harmonic number/frequency", TComplex{static_cast<double>(harmonic), harmonic * f});
    const TComplex sk = d.f_hACSignal[i];
    TracePhasor(tr, kTraceSteps, "Harmonic Raw AC Signal", sk);
    TracePhasor(tr, kTraceSteps, "Harmonic Raw Std Dev", d.f_hACSignalStdDev[i]);
    TComplex chiK = sk / c;
    TracePhasor(tr, kTraceSteps, "Harmonic uncal susceptibliy raw)", chiK);
    chiK = chiK.Conj();
    TracePhasor(tr, kTraceSteps, "Harmonic uncal susceptibliy corrected", chiK);
    TraceMagnitudePhase(tr, "Harmonic uncal susceptibliy/phase", chiK);
    // The coil and image models are not defined above 10 kHz; higher harmonics take their value there.
    const double fk = std::min(harmonic * f, kMaxEvaluationFrequency);
    const TComplex hk = dc::CoilResponse(coil.AcDelay, fk);
    TracePhasor(tr, kTraceSteps, "Harmonic Coil", hk);
    const TComplex rawK = hk * k * a * chiK;
    TracePhasor(tr, kTraceSteps, "Harmonic Moment raw ", rawK);
    r.f_hACMomentRawRI[i] = rawK;
    TComplex imageK = ACImageResponse(coil, field, temperature, fk, in.debugTemperature);
    TracePhasor(tr, kTraceSteps, "Harmonic Image", imageK);
    imageK = imageK.Conj();
    TracePhasor(tr, kTraceSteps, "Harmonic Image corrected", imageK);
    const TComplex momentK = rawK / imageK;
    TracePhasor(tr, kTraceSteps, "Harmonic Final moment moment ", rawK);
    TracePhasor(tr, kTraceSteps, "Harmonic Final moment", momentK);
    const TComplex sigmaK = momentK * d.f_hACSignalStdDev[i] / sk;
    TracePhasor(tr, kTraceSteps, "Harmonic Std Dev", sigmaK);
    r.f_hACMStdDev[i] = sigmaK;
    r.f_hACMomentRI[i] = momentK;
    TracePhasor(tr, kTraceSteps, "Harmonic Std V/V Std cV", momentK);
    dc::MagnitudeAndPhase(momentK, r.f_hACMoment[i], r.f_hACPhase[i]);
    finite = finite && rawK.Finite() && momentK.Finite() && sigmaK.Finite() && Finite(r.f_hACMoment[i]) &&
             Finite(r.f_hACPhase[i]);
  }

  // The quotients give 0 for a zero divisor: a dead calibration coil would read as a valid 0.
  const double minimum = in.sorbex.MinSignalAmplitude;
  if (!(c.SquaredMagnitude() > 0) || c.Magnitude() < minimum) {
    d.fValid = false;
    r.fMeasureStatus = dc::kStatusNoCalibrationSignal;
    outcome.result = dc::kMomentRefused;
    outcome.reason = "AC moment not valid: the calibration coil signal is below the minimum signal of the module";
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
