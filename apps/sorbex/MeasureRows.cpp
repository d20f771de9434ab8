/*
 * Builds the one-line summaries printed for each AC or DC row, with the measured values beside the
 * sample model's expected ones. Reading and Validity are shared by both line builders: Reading
 * turns unset or non-finite values into dashes, and Validity puts "invalid, " before the run's
 * status. AC susceptibility divides the moment by the drive that RowDriveOe picks. DC
 * susceptibility divides by the field, and the DC phase comes from the quadrature and in-phase
 * moments.
 */
#include "MeasureRows.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "config/NotSetValue.h"
#include "platform/Format.h"

namespace sorbex::app {
namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// An unset or non-finite value prints as dashes with its unit kept, so every reading still names
// its unit. Any other value gets six significant digits: 1.234567e-5 becomes "1.23457e-05 emu".
std::string Reading(double value, const char* unit) {
  if (value == config::NotSetValue || !std::isfinite(value)) return std::string("----- ") + unit;
  return platform::Format("%.6g %s", value, unit);
}

// The "invalid, " prefix appears only when the module flagged the row; the run's status text
// follows it either way.
std::string Validity(const runs::RunResult& row) {
  return (row.measurement.fMeasureData.fValid ? "" : "invalid, ") + row.status;
}

}  // namespace

// The reported amplitude is used only when it is positive. A zero or negative report falls back to
// the drive the setup asked for, and RowFrequencyHz chooses the same way.
double RowDriveOe(const dc::TVsmMeasurement& m) {
  return m.fMeasureData.fACActualAmplitude > 0 ? m.fMeasureData.fACActualAmplitude
                                               : m.fMeasureSetup.fACDriveAmplitude;
}

double RowFrequencyHz(const dc::TVsmMeasurement& m) {
  return m.fMeasureData.fACActualFrequency > 0 ? m.fMeasureData.fACActualFrequency : m.fMeasureSetup.fACFrequency;
}

std::string AcRowLine(int number, const runs::RunResult& row, const sim::instrument::SampleResponse& truth,
                      const std::vector<int>& harmonics) {
  const dc::TVsmMeasurement& m = row.measurement;
  const dc::TMeasurementResults& r = m.fMeasureResults;
  const double drive = RowDriveOe(m);
  std::string susceptibility = "chi' ----- chi'' -----";
  // Both parts need a positive drive, or dashes stay. A real moment of 2e-4 emu at 10 Oe gives
  // chi' 2e-05 emu/Oe.
  if (drive > 0) {
    susceptibility = platform::Format("chi' %.5g chi'' %.5g emu/Oe", r.fACMomentRI.R / drive, r.fACMomentRI.I / drive);
  }
  std::string harmonicMoments;
  for (int n : harmonics) {
    // The harmonic arrays start at the second harmonic, so n=2 reads index 0 and n=10 reads index
    // 8. Numbers outside 2 to 10 are skipped rather than read out of range.
    if (n < 2 || n > 10) continue;
    const auto k = static_cast<std::size_t>(n - 2);
    // The truth is the magnitude of the model's complex harmonic, set beside the measured moment
    // and phase.
    harmonicMoments += platform::Format("\n       harmonic %d  moment %.5g emu  phase %.4g deg  | truth %.5g emu", n,
                                        r.f_hACMoment[k], r.f_hACPhase[k], std::abs(truth.harmonicsEmu[k]));
  }
  return platform::Format("Row %d  %s %s  %s %s  moment %.5g emu  %s  phase %.4g deg  %s  | truth chi' %.5g chi'' %.5g emu/Oe%s",
                          number, Reading(drive, "Oe").c_str(), Reading(RowFrequencyHz(m), "Hz").c_str(),
                          Reading(m.fMeasureData.fTemperature, "K").c_str(), Reading(m.fMeasureData.fField, "Oe").c_str(),
                          r.fACMoment, susceptibility.c_str(), r.fACPhase, Validity(row).c_str(), truth.chiReal,
                          truth.chiImag, harmonicMoments);
}

std::string DcRowLine(int number, const runs::RunResult& row, double truthMomentEmu) {
  const dc::TVsmMeasurement& m = row.measurement;
  const dc::TMeasurementResults& r = m.fMeasureResults;
  const double field = m.fMeasureData.fField;
  // Both susceptibility and phase need a set, finite moment; without one, each keeps its dashes.
  const bool momentSet = r.fMoment != config::NotSetValue && std::isfinite(r.fMoment);
  std::string susceptibility = "chi -----";
  // A zero or unset field would make the quotient meaningless, so dashes stay. A moment of 5e-3
  // emu at 1000 Oe gives chi 5e-06 emu/Oe.
  if (momentSet && field != config::NotSetValue && field != 0) {
    susceptibility = platform::Format("chi %.5g emu/Oe", r.fMoment / field);
  }
  std::string phase = "phase -----";
  if (momentSet && r.fMomentQ != config::NotSetValue && std::isfinite(r.fMomentQ)) {
    // atan2 of quadrature over in-phase, in degrees, stays defined when the in-phase moment is
    // zero. A quadrature equal to the moment gives 45 deg.
    phase = platform::Format("phase %.4g deg", std::atan2(r.fMomentQ, r.fMoment) * kDegreesPerRadian);
  }
  return platform::Format("Row %d  %s %s  moment %s (std dev %s)  %s  %s  %s  | truth %.5g emu", number,
                          Reading(m.fMeasureData.fTemperature, "K").c_str(), Reading(field, "Oe").c_str(),
                          Reading(r.fMoment, "emu").c_str(), Reading(r.fMStdDev, "emu").c_str(),
                          susceptibility.c_str(), phase.c_str(), Validity(row).c_str(), truthMomentEmu);
}

}  // namespace sorbex::app
