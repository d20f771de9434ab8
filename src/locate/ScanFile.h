#pragma once
// The scan data file: every pass of a centring scan, point by point, with the fitted response, and
// the raw capture dump of a captured pass. Built in memory and written whole when the scan ends.
#include <string>
#include <vector>

#include "ac/SorbexModule.h"
#include "bus/TMotor.h"
#include "locate/ScanPoint.h"

namespace sorbex::locate {

struct ScanFileHeader {
  bool dcScan = true;
  double amplitude = 0;
  double frequency = 0;
  double temperature = 0;
  double field = 0;
};

class ScanFile {
 public:
  // "ScanDataDC.dat" or "ScanDataAC.dat".
  static const char* FileName(bool dcScan);
  static constexpr const char* kColumns =
      "Time(sec),dt(sec),Position(mm),Ideal(emu),M.in(emu),M.quad(emu),V.in(mV),V.quad(mV),V2.in(mV),V2.quad(mV),"
      "Z.in(mm),Z.quad(mm),Gain,Chi2";

  void Begin(const ScanFileHeader& header);
  // One row per point; times in seconds, the first at passStart. An empty curve leaves the fitted
  // column empty (a pass too short to fit).
  void AddPass(double passStart, const std::vector<ScanPoint>& points, const std::vector<double>& curve, double gain,
               double quality);
  const std::vector<std::string>& Lines() const { return lines_; }
  // Replaces folder/FileName whole; false when it could not be written.
  bool Save(const std::string& folder) const;

 private:
  bool dcScan_ = true;
  std::vector<std::string> lines_;
};

// The capture dump of one pass ("PDOscanDC.dat", "PDOscanAC.dat"): the samples as received.
const char* CaptureDumpName(bool dcScan);
std::string CaptureDumpText(const std::vector<bus::MotorCaptureSample>& motor,
                            const std::vector<ac::AcCaptureSample>& channel1,
                            const std::vector<ac::AcCaptureSample>& channel2);

}  // namespace sorbex::locate
