#pragma once
// sorbex locate touchdown|home|limits|scan-ac|scan-dc: installs the option live against the
// virtual instrument as `sorbex measure` does, waits for it to be ready (its connection has run the
// motor-limit check), then runs one locate operation off the user-interface thread and prints what
// it found beside the instrument's truth.
#include <iosfwd>
#include <optional>
#include <string>

namespace sorbex::app {

enum class LocateKind { Touchdown, Home, Limits, ScanAc, ScanDc };

struct LocateOptions {
  LocateKind kind = LocateKind::Touchdown;
  std::string instrumentFile;
  std::string sampleFile;         // empty: the description's sample
  std::optional<double> offsetMm;  // the sample's true height above the holder tip; empty: the description's
  double speed = 0;               // clock seconds per real second; 0: the process clock as it is
};

// 0 when the operation succeeded; 1 with the reason on err otherwise.
int RunLocate(const LocateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sorbex::app
