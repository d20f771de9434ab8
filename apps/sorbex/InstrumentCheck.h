#pragma once
// sorbex instrument check: the option's drivers against the virtual instrument on the process
// clock. Initialise both modules, find the floor, centre the sample, oscillate, measure the DC
// moment and an AC reading, and compare both with the sample's truth.
#include <iosfwd>
#include <string>
#include <vector>

namespace sorbex::app {

// The fastest clock at which the emulated modules still answer within the option's time-outs.
inline constexpr double kMaxCheckSpeed = 500;

struct InstrumentCheckOptions {
  std::string instrumentFile;          // empty: the example description
  double speed = 0;                    // clock seconds per real second; 0: the process clock as it is
                                       // (refused above kMaxCheckSpeed either way)
  double temperatureK = 10;            // the platform, as the sample sees it
  double fieldOe = 1000;
  double amplitudeMm = 2;              // DC oscillation
  double frequencyHz = 40;
  double acDriveOe = 5;
  double acFrequencyHz = 1000;
  double averagingS = 0.5;             // of one lock-in result
  double tolerance = 0.02;             // relative, of the moments against the truth
  std::vector<std::string> acFaults;   // added to the description's
  std::vector<std::string> motorFaults;
};

// 0 when every step worked and both readings agree with the truth; 1 otherwise, with the reason on
// err. Progress and readings go to out.
int RunInstrumentCheck(const InstrumentCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sorbex::app
