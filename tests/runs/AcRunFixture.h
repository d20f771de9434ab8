#pragma once
// The AC run on the virtual instrument: the run's environment filled from the instrument fixture,
// the run started on a thread of its own and the clock driven until it ends.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "runs/AcMeasure.h"
#include "tests/support/instrument/InstrumentFixture.h"

namespace sorbex::runs::test {

inline const char* const kGdOxideSample =
    "MODEL=PARAMAGNET\nMASS=10\nMOLAR MASS=362.5\nIONS PER FORMULA=2\nCURIE CONSTANT=7.875\n";
inline const char* const kSuperconductorSample =
    "MODEL=SUPERCONDUCTOR\nGEOMETRY=CYLINDER\nRADIUS=1.5\nLENGTH=3\nTC=92\nHSTAR0=6.25\n";

class AcRunFixture : public instrument_test::InstrumentFixture {
 protected:
  ~AcRunFixture() override;

  // Brings the instrument with the sample (and a coil file; empty: the example's), fills the run's
  // environment and makes a data file.
  void Prepare(const sim::instrument::InstrumentDescription& description, std::string coilFile = "");
  // Requests command and runs it to its end (or maxMs of clock, then stops it); true when it ended.
  bool RunAc(const AcMeasureCommand& command, std::int64_t maxMs = 600'000);
  static AcMeasureCommand Command(std::vector<double> amplitudes, std::vector<double> frequencies, int method);
  // The data file's rows (after its header).
  std::vector<std::string> DataRows() const;

  std::string datafile_;
  double centre_ = 0;
  services::TSystemData system_;
  std::atomic<std::int32_t> mask_{0};
  RunEnvironment env_;
  RunRequests requests_;
  std::unique_ptr<TACMeasure> measure_;
  std::vector<RunResult> results_;
  std::vector<double> holds_;
  int finished_ = 0;
  std::vector<std::pair<double, double>> pointsStarted_;
};

}  // namespace sorbex::runs::test
