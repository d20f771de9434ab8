/*
 * Computes a complex correction factor for the AC drive from a coil calibration, the field, the
 * temperature and the frequency. A coil factor from the Tp and Ts constants and a wall factor from
 * the Ti and Tj constants are each scaled by ratios of copper resistivity at 300 K to that at T. A
 * wall-depth term and the Tx1Table factor are added, and the phase combines the coil, wall and tau
 * terms. TableValueAt clamps table lookups at both ends and feeds every table read. The tau phase
 * is either read directly or blended between Tx1Table temperatures, chosen by TauCorrection.
 */
#include "ac/AcImageResponse.h"

#include <cmath>

#include "dc/ResponseModels.h"
#include "dc/TableLookup.h"

namespace sorbex::ac {

namespace {

constexpr double kTwoPi = 6.283185307179586477;

double EffectiveTemperature(double temperature, double debugTemperature) {
  // A negative debug temperature means none is set; 0 or more replaces T.
  return debugTemperature >= 0 ? debugTemperature : temperature;
}

// The coil's own phase term at one temperature.
double TauPhase(const config::TCoilCalibration& coil, bool linear, double temperature, double omega) {
  // Radians: the arctangent of ω·Tc1(T) minus that of ω·Tc2(T).
  return std::atan(omega * TableValueAt(coil.Tc1Table, linear, temperature)) -
         std::atan(omega * TableValueAt(coil.Tc2Table, linear, temperature));
}

}  // namespace

double TableValueAt(const tables::TTableXY& table, bool linear, double x) {
  const int n = table.Count();
  // Points are numbered 1 to Count.
  if (n == 0) return 0;
  // The negated test also sends NaN x to the first point's y.
  if (!(x > table.P(1).x)) return table.P(1).y;
  if (x >= table.P(n).x) return table.P(n).y;
  double y = 0;
  return dc::InterpretTable(table, linear, x, y) == 0 ? y : 0;
}

// Upper is the first Tx1Table x above T and lower the point before it. For points 10, 20 and 50
// with T = 14, s is 0.4 and the result is 0.6·term(10) + 0.4·term(20).
double InterpolatedTauPhase(const config::TCoilCalibration& coil, double temperature, double omega) {
  const tables::TTableXY& tx = coil.Tx1Table;
  double upper = 0;
  double lower = 0;
  for (int i = 1; i <= tx.Count(); ++i) {
    if (tx.P(i).x > temperature) {
      upper = tx.P(i).x;
      if (i > 1) lower = tx.P(i - 1).x;
      break;
    }
  }
  // At or above every point, upper is the last x and, with lower still 0, the plain term at that x
  // is returned.
  if (upper == 0 && tx.Count() > 0) upper = tx.P(tx.Count()).x;
  // Below the first point, or with no bracketing pair, the term is taken at upper alone.
  if (lower == 0) return TauPhase(coil, true, upper, omega);
  const double s = (temperature - lower) / (upper - lower);
  return (1 - s) * TauPhase(coil, true, lower, omega) + s * TauPhase(coil, true, upper, omega);
}

bool ACImageInputsUsable(double field, double temperature, double debugTemperature) {
  return dc::ImageInputsUsable(field, EffectiveTemperature(temperature, debugTemperature));
}

dc::TComplex ACImageResponse(const config::TCoilCalibration& coil, double field, double temperature, double frequency,
                             double debugTemperature) {
  const double t = EffectiveTemperature(temperature, debugTemperature);
  // These constants are divided into below (1/p1, 1/i1 and so on), so any of them being 0 returns
  // the neutral factor (1, 0).
  if (frequency == 0 || coil.Tp1 == 0 || coil.Tp2 == 0 || coil.Ti1 == 0 || coil.Ti2 == 0) return {1, 0};
  // An unset temperature or field would go into the resistivity model as a number.
  if (!dc::ImageInputsUsable(field, t)) return {1, 0};
  const double omega = kTwoPi * frequency;
  const double rho = dc::CopperResistivity(-coil.ChamberRRR, field, t);
  // rc and rw are resistivity ratios of 300 K to T, so both equal 1 at T = 300 whatever the field.
  const double rc = dc::CopperResistivity(coil.CoilRRR, field, 300) / dc::CopperResistivity(coil.CoilRRR, field, t);
  const double rw =
      dc::CopperResistivity(coil.ChamberRRR, field, 300) / dc::CopperResistivity(coil.ChamberRRR, field, t);

  const double p1 = omega * coil.Tp1 * rc;
  const double p2 = omega * coil.Tp2 * rc;
  const double s1 = omega * coil.Ts1 / rc;
  const double s2 = omega * coil.Ts2 / rc;
  // The coil magnitude factor is 1 when Tp1, Ts1 match Tp2, Ts2.
  const double mc = (std::sqrt(1 / (p1 * p1) + 1) * std::sqrt(s1 * s1 + 1)) /
                    (std::sqrt(1 / (p2 * p2) + 1) * std::sqrt(s2 * s2 + 1));
  // Without Tx1Table points the interpolated term has no temperatures: the plain term stands in.
  const bool interpolated = (coil.TauCorrection & 3) == 2 && coil.Tx1Table.Count() > 0;
  // Only when TauCorrection's low two bits equal 2 is the blended term used; otherwise the term
  // uses the non-linear lookup at T.
  const double n = interpolated ? InterpolatedTauPhase(coil, t, omega) : TauPhase(coil, false, t, omega);
  const double phiC = (std::atan(1 / p2) - std::atan(1 / p1)) + (std::atan(s2) - std::atan(s1)) + n;

  const double i1 = omega * coil.Ti1 * rw;
  const double i2 = omega * coil.Ti2 * rw;
  const double j1 = omega * coil.Tj1 / rw;
  const double j2 = omega * coil.Tj2 / rw;
  const double kw = (std::sqrt(1 / (i1 * i1) + 1) * std::sqrt(j1 * j1 + 1)) /
                    (std::sqrt(1 / (i2 * i2) + 1) * std::sqrt(j2 * j2 + 1));
  const double theta = (std::atan(1 / i1) + std::atan(j1)) - (std::atan(1 / i2) + std::atan(j2));

  // delta: the skin depth in the chamber wall.
  const double delta = std::sqrt(kTwoPi * rho / (omega * 3.9478e-6));
  const double a = std::exp(-0.0008255 / delta);
  // Alpha scales the wall term; with Alpha 0, p is 0, so the magnitude is z·mc and the phase is
  // phiC.
  const double p = coil.Alpha * kw * ((1 - a) * (delta / 0.0008255)) / rho;
  // An empty Tx1Table gives 0 here, so z is 1.
  const double tx = omega * TableValueAt(coil.Tx1Table, false, t);
  const double z = std::sqrt(tx * tx + 1);

  const double magnitude = z * mc * (p + 1);
  const double phi = p * std::atan(std::sin(theta) / (p * std::cos(theta) + 1)) + phiC;
  // Polar form turned into real and imaginary parts.
  return {magnitude * std::cos(phi), magnitude * std::sin(phi)};
}

}  // namespace sorbex::ac
