/*
 * Builds the header lines of the measurement's data and raw files. Both kinds start with
 * AddCommonInfo and share AddUnitsAndSample. DataFileHeaderLines adds module identities, field
 * groups and a title row with the QMap names, while RawFileHeaderLines adds only an axis line and
 * the raw title row. Each INFO line puts its key after the value, the form ReadDatafileHeader
 * splits at the last comma.
 */
#include "datafile/DatafileHeader.h"

#include "datafile/CsvText.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

constexpr const char* kNotice = "; Written by the measurement option; comma-separated, one row per point.";

// Info("12.5", "SAMPLE_MASS") gives "INFO,12.5,SAMPLE_MASS"; only the value passes through
// CleanText.
std::string Info(const std::string& value, const char* key) { return "INFO," + CleanText(value) + "," + key; }

void AddModule(std::vector<std::string>& lines, const ModuleIdentity& m, const std::string& prefix) {
  // The prefixed key is a temporary string, and its c_str stays valid until Info returns because
  // the temporary lives to the end of the full expression.
  lines.push_back(Info(m.name, (prefix + "_MODULE_NAME").c_str()));
  lines.push_back(Info(m.hardware, (prefix + "_HW_VERSION").c_str()));
  lines.push_back(Info(m.serial, (prefix + "_SERIAL_NUMBER").c_str()));
  lines.push_back(Info(m.software, (prefix + "_SOFTWARE_VERSION").c_str()));
}

void AddCommonInfo(std::vector<std::string>& lines, const HeaderSettings& s, const std::string& title,
                   const std::string& fileKind) {
  lines.push_back("[Header]");
  lines.push_back("; " + CleanText(s.productName) + " " + fileKind);
  lines.push_back(kNotice);
  lines.push_back("TITLE," + CleanText(title));
  // FileOpenTimeLine reads the clocks when the header is built, so each call stamps its own time.
  lines.push_back(FileOpenTimeLine());
  lines.push_back(CleanText(s.byAppForFile));
  lines.push_back("INFO," + CleanText(s.optionName + " " + s.versionText) + ",APPNAME");
}

void AddUnitsAndSample(std::vector<std::string>& lines, const HeaderSettings& s, const TSampleDescription& sample) {
  lines.push_back(Info(s.coilSerial, "COIL_SERIAL_NUMBER"));
  // The units are written as the number in layout.uuUnits; ReadDatafileHeader keeps them only when
  // they are 0 or 1.
  lines.push_back("INFO," + std::to_string(s.layout.uuUnits) + ",MOMENT_UNITS");
  // Every sample field is written in kSampleKeys order, even when it is empty.
  for (const char* key : kSampleKeys) lines.push_back(Info(SampleField(sample, key), key));
  lines.push_back("DATATYPE,COMMENT,1");
  lines.push_back("DATATYPE,TIME,2");
  lines.push_back("STARTUPAXIS,X,2");
}

}  // namespace

const char* NoticeLine() { return kNotice; }

namespace {
template <typename S>
auto& FieldOf(S& s, const std::string& key) {
  if (key == "SAMPLE_MATERIAL") return s.sMaterial;
  if (key == "SAMPLE_COMMENT") return s.sComment;
  if (key == "SAMPLE_MASS") return s.sMass;
  if (key == "SAMPLE_VOLUME") return s.sVolume;
  if (key == "SAMPLE_MOLECULAR_WEIGHT") return s.sMolWt;
  if (key == "SAMPLE_SIZE") return s.sSize;
  return s.sShape;
}
}  // namespace

std::string& SampleField(TSampleDescription& s, const std::string& key) { return FieldOf(s, key); }
const std::string& SampleField(const TSampleDescription& s, const std::string& key) { return FieldOf(s, key); }

std::string ByAppForFile(const std::string& productName, bool vantorMode, int harmonics) {
  // vantorMode wins over harmonics. Otherwise harmonics 3 gives "BYAPP,<product>,1.0,2.3", 12
  // gives "...,2.12", and zero or less gives "...,1.2".
  if (vantorMode) return "BYAPP," + productName + ",1.0,1.0";
  if (harmonics > 0) return "BYAPP," + productName + ",1.0,2." + std::to_string(harmonics);
  return "BYAPP," + productName + ",1.0,1.2";
}

std::string FileOpenTimeLine() {
  auto& clock = platform::ProcessClock();
  const platform::DateTime now = clock.WallNow();
  // The process clock's seconds to three decimals come first, then the wall date and time as
  // FormatDateMdy and FormatTime12 write them.
  return "FILEOPENTIME," + platform::FormatFixed(clock.Seconds(), 3) + "," + platform::FormatDateMdy(now) + "," +
         platform::FormatTime12(now);
}

std::vector<std::string> DataFileHeaderLines(const HeaderSettings& settings, const std::string& title,
                                             const TSampleDescription& sample,
                                             const std::array<std::string, kQMapChannels>& qmapNames) {
  std::vector<std::string> lines;
  AddCommonInfo(lines, settings, title, "Data File (default extension .dat)");
  // The motor module lines are left out in vantor mode.
  if (!settings.layout.vantorMode) AddModule(lines, settings.motor, "MOTOR");
  AddModule(lines, settings.sorbex, "SORBEX");
  AddUnitsAndSample(lines, settings, sample);
  lines.push_back("STARTUPAXIS,Y1,5");
  lines.push_back("STARTUPGROUP, AC");
  for (auto& l : FieldGroupLines(settings.layout)) lines.push_back(std::move(l));
  // "[Data]" comes last but one: header readers stop at it, and the title row after it starts the
  // table.
  lines.push_back("[Data]");
  lines.push_back(TitleLine(settings.layout, qmapNames));
  return lines;
}

std::vector<std::string> RawFileHeaderLines(const HeaderSettings& settings, const TSampleDescription& sample) {
  std::vector<std::string> lines;
  // The raw file's title is the window title, and the raw header carries no module lines.
  AddCommonInfo(lines, settings, settings.windowTitle, "Raw Data File (default extension .raw)");
  AddUnitsAndSample(lines, settings, sample);
  lines.push_back("STARTUPAXIS,Y1,3");
  lines.push_back("[Data]");
  lines.push_back(RawTitleLine(settings.layout));
  return lines;
}

}  // namespace sorbex::datafile
