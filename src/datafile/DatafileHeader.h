#pragma once
// The sample description and the header sections of the data file and the raw file.
#include <array>
#include <string>
#include <vector>

#include "datafile/DataLayout.h"

namespace sorbex::datafile {

struct TSampleDescription {
  std::string sMaterial;
  std::string sComment;
  std::string sMass;    // mg
  std::string sVolume;  // mm3
  std::string sMolWt;
  std::string sSize;
  std::string sShape;
  double Mass = 1.0;  // mg, parsed from sMass

  bool operator==(const TSampleDescription&) const = default;
};

// The header keys of the seven texts, in order.
inline const std::array<const char*, 7> kSampleKeys = {"SAMPLE_MATERIAL", "SAMPLE_COMMENT", "SAMPLE_MASS",
                                                      "SAMPLE_VOLUME", "SAMPLE_MOLECULAR_WEIGHT", "SAMPLE_SIZE",
                                                      "SAMPLE_SHAPE"};
std::string& SampleField(TSampleDescription& s, const std::string& key);
const std::string& SampleField(const TSampleDescription& s, const std::string& key);

struct ModuleIdentity {
  std::string name;
  std::string hardware;
  std::string serial;  // from the module's SROM data
  std::string software;
};

// What the header says about the option and its modules; the option fills it when the modules
// have been initialised and when the units change.
struct HeaderSettings {
  DataLayout layout;
  std::string productName = "SORBEX II";
  std::string optionName = "SORBEX II Option";
  std::string versionText;
  std::string byAppForFile = "BYAPP,SORBEX II,1.0,1.2";
  ModuleIdentity motor;   // normal mode only
  ModuleIdentity sorbex;  // the AC module
  std::string coilSerial;
  std::string windowTitle;  // the main window's title (default and raw files)
};

// "BYAPP," + product name + ",1.0,1.2" (Vantor ",1.0,1.0"); once the modules are initialised and
// harmonics are on (normal mode), ",1.0,2." + the harmonic count.
std::string ByAppForFile(const std::string& productName, bool vantorMode, int harmonics);

// "FILEOPENTIME,<bus seconds %.3f>,<MM/DD/YYYY>,<h:mm am>" from the process clock.
std::string FileOpenTimeLine();
// The maker's notice line of the option's files ("; " and the text).
const char* NoticeLine();

// Lines of the data file up to and including the title line.
std::vector<std::string> DataFileHeaderLines(const HeaderSettings& settings, const std::string& title,
                                             const TSampleDescription& sample,
                                             const std::array<std::string, kQMapChannels>& qmapNames);
std::vector<std::string> RawFileHeaderLines(const HeaderSettings& settings, const TSampleDescription& sample);

}  // namespace sorbex::datafile
