#pragma once
// Calibrations for the moment tests: defaults as the records give them, on the heap (the coil
// record holds many tables), and a trace that keeps its lines.
#include <memory>
#include <string>
#include <vector>

#include "config/CoilCalibration.h"
#include "config/MotorCalibration.h"
#include "config/SorbexCalibration.h"
#include "dc/MomentInputs.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::moments_test {

struct Calibrations {
  std::unique_ptr<config::TCoilCalibration> coil = std::make_unique<config::TCoilCalibration>();
  config::TMotorCalibration motor;
  config::TSorbexCalibration sorbex;
  double debugTemperature = -1;
  int debugMode = 0;
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();

  dc::MomentInputs Inputs() const {
    auto sink = lines;
    return dc::MomentInputs{*coil, motor, sorbex, debugTemperature,
                            dc::PhasorTrace{debugMode, [sink](std::string s) { sink->push_back(std::move(s)); }}};
  }
};

// The labels of the traced lines ("Phasor, <label>, ...").
std::vector<std::string> TraceLabels(const std::vector<std::string>& lines);

// A DC point as the run leaves it: valid, at 40 Hz, 2 mm, signal (0.2, 0) V, platform data unset.
dc::TVsmMeasurement DcPoint();

// An AC point: signal (0.2, 0.1) V with deviation (0.002, 0.001), calibration signal (1, 0) V, 2 Oe.
dc::TVsmMeasurement AcPoint();

}  // namespace sorbex::moments_test
