#pragma once
// The centring dispatcher of the runs and the locate thread: runs one centring method under the
// caller's hardware token and, when it succeeded, makes its centre the sample centre.
#include <stop_token>

#include "bus/HardwareLock.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// The AC scan's drive (the centring command's; 0: the scan's own).
struct ScanDrive {
  double amplitudeOe = 0;
  double frequencyHz = 0;
};

// The method's status: 0 done; 1 for a method above 6; kLocateFailed for a defined centre outside
// [MinPosition, MaxPosition] (refused with a status line); the method's own failures. centre is
// the centre to define (4) or the position to move to (5), and on success of 1, 2, 3 and 6 the
// centre found. The sample centre, the main window and the pending locate row change only on
// success.
int CenterSample(const LocateContext& ctx, int method, double& centre, const bus::HardwareToken& token,
                 std::stop_token stop, ScanDrive drive = {});

// Claims the hardware for a caller that holds none and runs CenterSample; a refusal is reported
// and answered with kLocateFailed.
int CenterSampleClaiming(const LocateContext& ctx, int method, double& centre, std::stop_token stop,
                         ScanDrive drive = {});

// "Invalid Center/Location [%.3f to %.3f mm]" unless position lies in [MinPosition, MaxPosition]
// of the connected motor; empty when it does.
std::string LocationRefusal(const LocateContext& ctx, double position);

}  // namespace sorbex::locate
