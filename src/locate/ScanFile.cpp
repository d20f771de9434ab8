/*
 * Builds the scan file as lines in memory. Begin replaces everything with the header block and the
 * column line, AddPass appends one row per point, and Save writes the lines joined with CRLF to a
 * name chosen by the scan type given to Begin. Begin must come first, and a second call drops the
 * earlier passes. CaptureDumpText builds the raw-capture text on its own.
 */
#include "locate/ScanFile.h"

#include <bit>
#include <filesystem>

#include "datafile/DatafileHeader.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace sorbex::locate {

namespace {

std::string G(double v) { return platform::FormatG(v); }

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last one included, ends with CRLF.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

const char* ScanFile::FileName(bool dcScan) { return dcScan ? "ScanDataDC.dat" : "ScanDataAC.dat"; }

void ScanFile::Begin(const ScanFileHeader& header) {
  // dcScan_ is stored because Save chooses the file name from it.
  dcScan_ = header.dcScan;
  lines_ = {"[Header]",
            header.dcScan ? "TITLE,Scan DC data" : "TITLE,Scan AC data",
            datafile::NoticeLine(),
            "INFO,AMPLITUDE," + G(header.amplitude),
            "INFO,FREQUENCY," + G(header.frequency),
            "INFO,TEMPERATURE," + G(header.temperature),
            "INFO,FIELD," + G(header.field),
            "[Data]",
            kColumns};
}

void ScanFile::AddPass(double passStart, const std::vector<ScanPoint>& points, const std::vector<double>& curve,
                       double gain, double quality) {
  // A pass with no points adds no rows.
  if (points.empty()) return;
  const double first = points.front().seconds;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const ScanPoint& p = points[k];
    // With passStart 30 and points at 100.2 s and 100.7 s, the Time column reads 30 and 30.5 and
    // the dt column reads 0 and 0.5.
    const double dt = p.seconds - first;
    std::string row = G(passStart + dt) + "," + G(dt) + "," + G(p.positionMm) + ",";
    // A point with no fitted value leaves its Ideal field empty, but the following comma keeps the
    // columns aligned.
    if (k < curve.size()) row += G(curve[k]);
    // Voltages are multiplied by 1000 to give the header's mV, while the moment and motion values
    // are written as they are. Gain and quality are repeated on every row of the pass.
    row += "," + G(p.m.real()) + "," + G(p.m.imag()) + "," + G(1000 * p.v.real()) + "," + G(1000 * p.v.imag()) + "," +
           G(1000 * p.v2.real()) + "," + G(1000 * p.v2.imag()) + "," + G(p.w.real()) + "," + G(p.w.imag()) + "," +
           G(gain) + "," + G(quality);
    lines_.push_back(std::move(row));
  }
}

bool ScanFile::Save(const std::string& folder) const {
  // An empty folder writes nothing and returns false.
  if (folder.empty()) return false;
  return platform::WriteFileAtomically((std::filesystem::path(folder) / FileName(dcScan_)).string(), Join(lines_));
}

const char* CaptureDumpName(bool dcScan) { return dcScan ? "PDOscanDC.dat" : "PDOscanAC.dat"; }

std::string CaptureDumpText(const std::vector<bus::MotorCaptureSample>& motor,
                            const std::vector<ac::AcCaptureSample>& channel1,
                            const std::vector<ac::AcCaptureSample>& channel2) {
  // Each sample gets a row of its own. Motor rows fill time and z, channel-1 rows leave z empty,
  // and channel-2 rows leave z, V and phase empty.
  std::vector<std::string> lines{"[Data]", "time,z,V,phase,V2,phase2"};
  // The motor's word is its position as a 32-bit real in metres.
  for (const auto& s : motor) lines.push_back(G(s.timeStamp) + "," + G(std::bit_cast<float>(s.word)));
  for (const auto& s : channel1) lines.push_back(G(s.timeStamp) + ",," + G(s.first) + "," + G(s.second));
  for (const auto& s : channel2) lines.push_back(G(s.timeStamp) + ",,,," + G(s.first) + "," + G(s.second));
  return Join(lines);
}

}  // namespace sorbex::locate
