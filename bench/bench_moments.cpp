// The moment computations of one point, with the coil file's image-current model on and the
// phasor trace off, as in a normal run.
#include <benchmark/benchmark.h>

#include <memory>

#include "ac/AcMoment.h"
#include "config/CoilCalibration.h"
#include "dc/DCMoment.h"

namespace {

using namespace sorbex;

// Fills a coil calibration for the moment code. Each table is parsed from x, y pairs and
// validated: AmplitudeCorrection, for instance, gets the points (0, 1), (1, 1.01) and (5, 1.02).
// The motor and sorbex calibrations keep their defaults.
struct Calibrations {
  Calibrations() {
    coil->Tp1 = 1e-3;
    coil->AcDelay = 2e-6;
    coil->Delay = 1e-4;
    coil->Shrinkage = 1;
    coil->ImageRatio = 1.07;
    coil->AmplitudeCorrection.Parse("0,1,1,1.01,5,1.02");
    coil->AmplitudeCorrection.Validate();
    coil->Tc1Table.Parse("2,1.4e-6,10,1.45e-6,300,1.5e-6");
    coil->Tc1Table.Validate();
    coil->Tc2Table.Parse("2,-1.4e-6,10,-1.45e-6,300,-1.5e-6");
    coil->Tc2Table.Validate();
    coil->Tx1Table.Parse("2,0,50,1e-7,300,2e-7");
    coil->Tx1Table.Validate();
  }
  // Bundles the three calibrations into the inputs that both the DC and the AC computation take.
  dc::MomentInputs Inputs() const { return {*coil, motor, sorbex}; }

  // The coil calibration lives on the heap. Inputs dereferences it, so it must be set before
  // Inputs is called.
  std::unique_ptr<config::TCoilCalibration> coil = std::make_unique<config::TCoilCalibration>();
  config::TMotorCalibration motor;
  config::TSorbexCalibration sorbex;
};

// A valid DC point with signal, amplitude and field values in place.
dc::TVsmMeasurement DcPoint() {
  dc::TVsmMeasurement m;
  auto& d = m.fMeasureData;
  d.fValid = true;
  d.fFrequency = 40;
  d.fAmplitude = {1.9, 0.62};
  d.fSignal = {0.2, -0.01};
  d.fSignalStd = {0.001, 0.001};
  d.fKelvraFields1[2] = 9.9;
  d.fKelvraFields2[2] = 10.1;
  d.fKelvraFields1[3] = 1000;
  d.fKelvraFields2[3] = 1000.5;
  d.fField = 1000.25;
  return m;
}

dc::TVsmMeasurement AcPoint() {
  dc::TVsmMeasurement m;
  m.fMeasureSetup.fMeasureType = 1;
  m.fMeasureSetup.fACharmonics = 0x3FF;  // the fundamental and harmonics 2 to 10
  auto& d = m.fMeasureData;
  d.fACSignal = {1.057e-4, 2e-6};
  d.fACSignalStdDev = {1e-7, 1e-7};
  d.fACcalBB = {4.863e-4, 1e-6};
  d.fACActualFrequency = 1000;
  d.fACActualAmplitude = 5;
  d.fTemperature = 10;
  d.fField = 1000;
  // The nine entries stand for harmonics 2 to 10. Entry i carries 1e-6 / (i + 2), so entry 0 has
  // 5e-7 and entry 8 has 1e-7.
  for (std::size_t i = 0; i < 9; ++i) {
    d.f_hACSignal[i] = {1e-6 / static_cast<double>(i + 2), 1e-7};
    d.f_hACSignalStdDev[i] = {1e-8, 1e-8};
  }
  return m;
}

void BM_ComputeDCMoment(benchmark::State& state) {
  const Calibrations cal;
  const dc::MomentInputs in = cal.Inputs();
  const dc::TVsmMeasurement point = DcPoint();
  dc::TVsmMeasurement m = point;
  for (auto _ : state) {
    // fValid is set again before each call because the check after the loop treats a false fValid
    // as a refusal. Resetting it keeps every iteration starting from the same valid point.
    m.fMeasureData.fValid = true;
    benchmark::DoNotOptimize(dc::ComputeDCMoment(m, in));
    benchmark::DoNotOptimize(m.fMeasureResults.fMoment);
  }
  // Looks only at the last iteration's result.
  if (!m.fMeasureData.fValid) state.SkipWithError("the DC moment was refused");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeDCMoment);

void BM_ComputeACMomentNineHarmonics(benchmark::State& state) {
  const Calibrations cal;
  const dc::MomentInputs in = cal.Inputs();
  dc::TVsmMeasurement m = AcPoint();
  // The point is not reset between iterations: each call recomputes on the same measurement in
  // place.
  for (auto _ : state) {
    benchmark::DoNotOptimize(ac::ComputeACMoment(m, in));
    benchmark::DoNotOptimize(m.fMeasureResults.f_hACMoment[8]);
  }
  if (!m.fMeasureData.fValid) state.SkipWithError("the AC moment was refused");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeACMomentNineHarmonics);

void BM_ComputeACMomentFundamentalOnly(benchmark::State& state) {
  const Calibrations cal;
  const dc::MomentInputs in = cal.Inputs();
  dc::TVsmMeasurement m = AcPoint();
  // A mask of 1 keeps only the fundamental, so none of the nine harmonics is computed.
  m.fMeasureSetup.fACharmonics = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ac::ComputeACMoment(m, in));
    benchmark::DoNotOptimize(m.fMeasureResults.fACMoment);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeACMomentFundamentalOnly);

}  // namespace
