#pragma once
// The measurement thread against the virtual instrument of examples/instrument, through a session
// on the manual clock: the motor initialised with its origin at the floor, the AC module with the
// example coil, the sample centred, a data file chosen. The test thread drives the clock while the
// run thread works.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "runs/RunMeasure.h"
#include "session/InstrumentSession.h"
#include "sim/instrument/VirtualInstrument.h"
#include "tests/support/BusFixture.h"

namespace sorbex::runs_test {

inline const std::string kExamples = SORBEX_EXAMPLES_DIR "/instrument";
inline const char* const kFixedMoment = "MODEL=FIXED\nMOMENT=1e-3\n";

class DcRunFixture : public bus::test::BusFixture {
 protected:
  DcRunFixture();
  ~DcRunFixture() override;

  static sim::instrument::InstrumentDescription Description(const std::string& sampleText);
  // Powers the instrument, connects, initialises the modules, centres the sample, creates the data
  // file and makes the thread (not started).
  void Bring(const sim::instrument::InstrumentDescription& description);
  void StartThread();
  // Stops and joins the thread while this thread drives the clock (its last bus calls need it).
  void StopThread();
  // Asks for a DC run and drives the clock until it ended (or maxMs of clock passed); true when it
  // ended. during runs before each clock step.
  bool RunDc(const runs::DcMeasureCommand& command, std::int64_t maxMs, const std::function<void()>& during = {});
  // Drives the clock for ms while the thread idles or works.
  void DriveFor(std::int64_t ms);
  double CentreMm() const;
  // The data rows of the data file (after its header).
  std::vector<std::vector<std::string>> DataRows() const;
  static runs::DcMeasureCommand Command(int points, double seconds = 1);
  // A continuous run that a sequence waits on, once it has written two rows.
  void StartContinuousRunForASequence();

  std::atomic<double> temperatureK_{10};
  std::atomic<double> fieldOe_{0};
  std::unique_ptr<sim::instrument::VirtualInstrument> instrument_;
  std::unique_ptr<session::InstrumentSession> session_;
  runs::RunEnvironment env_;
  std::unique_ptr<runs::TRunMeasure> thread_;
  std::string datafile_;
  // What the thread handed out.
  std::vector<runs::RunResult> results_;
  std::atomic<int> finished_{0};
  std::atomic<int> holdReleases_{0};
  std::atomic<int> recoveries_{0};
  bool recoveryAnswer_ = false;
  // The host the session talks to, when a test sets one before Bring (a sequence's runs ask it
  // whether the sequence still runs).
  services::HostClient* host_ = nullptr;
};

}  // namespace sorbex::runs_test
