#pragma once
// The frequency responses of the pick-up chain shared by the DC and AC moment computations: coil
// delay, electronics, image currents, coil shrinkage, and the resistivity of copper.
#include "config/CoilCalibration.h"
#include "config/MotorCalibration.h"
#include "config/SorbexCalibration.h"
#include "dc/TComplex.h"

namespace sorbex::dc {

// (cos phi, sin phi) with phi = -2 pi d f.
TComplex DelayResponse(double delay, double frequency);
TComplex CoilResponse(double delay, double frequency);

// (g, 0) divided n times (n > 0) or multiplied -n times (n < 0) by (1, f / fp); a pole frequency
// not above 0 counts as 1e8.
TComplex PoleResponse(int order, double poleFrequency, double frequency, double gain);

// The AC module's electronics: SystemGain, SystemRoll and SystemDelay.
TComplex BoardResponse(const config::TSorbexCalibration& sorbex, double gain, double frequency);

// Resistivity of copper relative to 273 K for the residual resistance ratio |rrr|, field (Oe) and
// temperature (K); a negative rrr gives ohm metres.
double CopperResistivity(double rrr, double field, double temperature);

// Whether temperature and field allow an image-current correction: both set, temperature above 0.
bool ImageInputsUsable(double field, double temperature);

// Image currents of the DC coilset; (1, 0) when ImageInputsUsable is false.
TComplex ImageResponse(const config::TCoilCalibration& coil, double field, double temperature, double frequency);

// Thermal contraction of the coil former; (1, 0) without Shrinkage or outside 0 < T < 300.
TComplex ShrinkageFactor(const config::TCoilCalibration& coil, double temperature);

// Whether the motor masses allow the motion amplitude correction (their sum above 0).
bool MotorMassesUsable(const config::TMotorCalibration& motor);

// The moving mass's share of the motion near resonance, within 1 +- 0.02; (1, 0) when the masses
// are not usable. The amplitude does not change the value.
TComplex MotionAmplitudeCorrection(const config::TMotorCalibration& motor, double frequency, double amplitude);

// The coil's AmplitudeCorrection table at |amplitude|; (1, 0) when it cannot be interpolated.
TComplex SignalCorrection(const config::TCoilCalibration& coil, double amplitude);

}  // namespace sorbex::dc
