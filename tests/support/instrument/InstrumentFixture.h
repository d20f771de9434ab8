#pragma once
// The option's drivers against the virtual instrument of examples/instrument, through the live bus
// path on the manual clock: move, set the lock-in up, start, and the runs' point procedure to wait
// for a new result and read it; the runs' combinations fill the measurement record.
#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <string>

#include "ac/SorbexModule.h"
#include "bus/TMotor.h"
#include "dc/VsmMeasurement.h"
#include "runs/AcPointMath.h"
#include "session/InstrumentSession.h"
#include "sim/instrument/VirtualInstrument.h"
#include "tests/support/BusFixture.h"

namespace sorbex::instrument_test {

using Complex = std::complex<double>;

inline const std::string kExamples = SORBEX_EXAMPLES_DIR "/instrument";

// One lock-in result where it was taken.
struct Reading {
  ac::TSorbexDataBlock block;
  double positionMm = 0;  // motor scale
  runs::AcPoint point;    // the same, as the runs combine it
  const runs::AcPoint& Point() const { return point; }
  Complex Ch1() const { return {block.InPhaseVoltage, block.QuadVoltage}; }
  Complex Ch2() const { return {block.InPhaseVoltageCh2, block.QuadVoltageCh2}; }
  Complex Ch1StdDev() const { return {block.InPhaseStdDev, block.QuadStdDev}; }
  Complex Ch2StdDev() const { return {block.InPhaseStdDevCh2, block.QuadStdDevCh2}; }
};

// An AC point: drive (Oe), frequency (Hz), averaging time (s), gain (-2 = the module's own).
struct AcSetup {
  double driveOe = 5;
  double frequencyHz = 1000;
  double seconds = 0.1;
  double gain = -2;
};

// The session options that connect to the instrument a description names, with the example motor
// file and the coil file given (empty: the example's).
session::SessionOptions InstrumentSessionOptions(const sim::instrument::InstrumentDescription& description,
                                                 std::string coilFile = "");

class InstrumentFixture : public bus::test::BusFixture {
 protected:
  InstrumentFixture();
  ~InstrumentFixture() override;

  // The example description with the sample text (sample file grammar) in place of its sample.
  static sim::instrument::InstrumentDescription Description(const std::string& sampleText);
  // A copy of the example coil file in the test folder with one key's value replaced.
  std::string CoilFileWith(const std::string& key, const std::string& value) const;

  // Moves the clock as BusFixture::Advance does, waiting for the session's bus callbacks.
  void Advance(std::int64_t ms);

  // Powers the instrument, connects, initialises the motor (origin at the floor) and the AC module
  // with the coil file, and puts the bus operational.
  void Bring(const sim::instrument::InstrumentDescription& description, std::string coilFile = "");

  // Drives the clock for worker threads on the instrument (a run), letting the session's bus
  // callbacks and the dispatcher catch up before each step; true once running() says none runs.
  bool DriveInstrument(const std::function<int()>& running, std::int64_t maxMs);

  // Motor scale position of the true coil centre: the origin is the holder tip on the floor.
  double CentreMm() const;
  double HalfCCMm() const;

  void MoveTo(double motorMm);
  // Mode 0 or 1 (calibration coil normal or reversed) or 2 (DC); waits for the first result of a
  // fresh start, reads it and stops.
  Reading Measure(int mode, int harmonics = 0);
  // The AC three-point point "BTbr" about the centre, combined and computed as the AC run does.
  dc::TVsmMeasurement MeasureAcThreePoint(const AcSetup& setup, int harmonics = 0);
  // A DC point at the motor's position: oscillation, lock-in in DC mode at the motion frequency,
  // motion results over the window, computed.
  dc::TVsmMeasurement MeasureDc(double amplitudeMm, double frequencyHz, double seconds);

  std::atomic<double> temperatureK_{10};
  std::atomic<double> fieldOe_{0};
  std::unique_ptr<sim::instrument::VirtualInstrument> instrument_;
  std::unique_ptr<session::InstrumentSession> session_;
  std::shared_ptr<bus::TMotor> motor_;
  std::shared_ptr<ac::TSorbexModule> module_;
};

}  // namespace sorbex::instrument_test
