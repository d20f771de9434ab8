#pragma once
// sorbex measure ac|dc: what the command line asks of one measurement on the virtual instrument.
#include <optional>
#include <string>
#include <vector>

namespace sorbex::app {

enum class MeasureKind { Ac, Dc };

struct MeasureOptions {
  MeasureKind kind = MeasureKind::Ac;
  std::string instrumentFile;
  std::string sampleFile;  // empty: the description's sample
  std::string datafile;    // empty: sorbex-ac-<date>-<time>.dat (or -dc-) in the current folder
  std::optional<double> temperatureK;  // empty: the platform as it is
  std::optional<double> fieldOe;
  double speed = 0;  // clock seconds per real second; 0: the process clock as it is
  // AC
  std::vector<double> amplitudesOe;
  std::vector<double> frequenciesHz;
  int method = 3;
  std::vector<int> harmonics;  // 2 to 10
  int acRepetitions = 1;       // results per amplitude and frequency (the benchmark takes more)
  double acDurationS = 1;      // averaging time of one lock-in result
  // DC
  int points = 1;
  double amplitudeMm = 2;
  double frequencyHz = 40;
  double dcDurationS = 1;  // averaging time of one point
};

}  // namespace sorbex::app
