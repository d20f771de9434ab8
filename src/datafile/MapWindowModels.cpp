/*
 * View models for the map-channel and platform-data choice windows, each a list of check boxes
 * named "CheckBoxNN". MapWindowModel mirrors one map held in the shared DataMaps. Show reloads the
 * boxes from the stored flags and file, SelectMapFile and UnselectMapFile change the file, and Ok
 * writes the checked boxes back as a mask in which box NN sets bit NN-1. PlatformWindowModel holds
 * thirty boxes, five of them fixed on and disabled.
 */
#include "datafile/MapWindowModels.h"

#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

constexpr std::array<const char*, 30> kPlatformCaptions = {
    "General Status",         "Temperature",         "Magnetic Field",      "Kelvra Position",
    "Brg Ch-1 Resistance",    "Brg Ch-1 Excitation", "Brg Ch-2 Resistance", "Brg Ch-2 Excitation",
    "Brg Ch-3 Resistance",    "Brg Ch-3 Excitation", "Brg Ch-4 Resistance", "Brg Ch-4 Excitation",
    "Sig Ch-1 Input Voltage", "Sig Ch-2 Input Voltage", "Digital Inputs",   "Dr Ch-1 Current",
    "Dr Ch-1 Power",          "Dr Ch-2 Current",     "Dr Ch-2 Power",       "Kelvra Pressure",
    "Map 20",                 "Map 21",              "Map 22",              "Map 23",
    "Map 24",                 "Sample (K)",          "Map 26",              "Map 27",
    "Map 28",                 "Map 29"};

// These boxes are checked and disabled, so CheckboxFromDataflags leaves them alone.
bool AlwaysOn(int n) { return n == 1 || n == 2 || n == 3 || n == 20 || n == 26; }

// The number is zero-padded to two digits, for example "CheckBox07".
std::string BoxName(int n) { return platform::Format("CheckBox%.2d", n); }

}  // namespace

// Parses the two digits after "CheckBox": a checked "CheckBox07" sets bit 6 (0x40). Names shorter
// than ten characters and numbers outside 1 to 32 are ignored.
std::uint32_t ChannelMaskFromBoxes(const std::vector<CheckBox>& boxes) {
  std::uint32_t mask = 0;
  for (const CheckBox& box : boxes) {
    if (!box.checked || !box.name.starts_with("CheckBox") || box.name.size() < 10) continue;
    const auto n = platform::ParseInt32(box.name.substr(8, 2));
    if (n && *n > 0 && *n <= 32) mask |= std::uint32_t{1} << (*n - 1);
  }
  return mask;
}

// A fixed mask for each listed family, and 0 for any other.
std::uint32_t PlatformDataFlags(services::PlatformFamily family) {
  switch (family) {
    case services::PlatformFamily::Kelvra:
      return 0x2000007;
    case services::PlatformFamily::Tamrix:
    case services::PlatformFamily::Brenvo:
      return 7;
    default:
      return 0;
  }
}

// maps_ is held by reference, so the DataMaps must outlive the model.
MapWindowModel::MapWindowModel(DataMaps& maps, MapReports reports) : maps_(maps), reports_(std::move(reports)) {
  ResetBoxes();
}

// kQMapChannels unchecked boxes captioned "Channel N".
void MapWindowModel::ResetBoxes() {
  CheckBoxList.clear();
  for (int c = 1; c <= kQMapChannels; ++c) CheckBoxList.push_back({BoxName(c), "Channel " + std::to_string(c)});
}

// Acts only when the snapshot has mapping. Box i takes channel i's description when its node is
// positive and the text is not empty; otherwise it keeps "Channel N".
void MapWindowModel::ShowDescriptions() {
  const auto snap = maps_.Snapshot(Map());
  if (!snap->mapping) return;
  for (std::size_t i = 0; i < CheckBoxList.size(); ++i) {
    const TDataMap& ch = snap->channels[i];
    if (ch.Node > 0 && !ch.Description.empty()) CheckBoxList[i].caption = ch.Description;
  }
}

// Resetting first discards unsaved ticks. The boxes are then checked from the stored flags before
// the map is reloaded and its captions applied.
void MapWindowModel::Show() {
  ResetBoxes();
  const std::uint32_t flags = maps_.Snapshot(Map())->flags;
  for (std::size_t i = 0; i < CheckBoxList.size(); ++i) CheckBoxList[i].checked = (flags >> i) & 1U;
  maps_.LoadDataMap(Map(), reports_);
  ShowDescriptions();
}

void MapWindowModel::SelectAll(bool checked) {
  for (CheckBox& box : CheckBoxList) box.checked = checked;
}

// The boxes come back unchecked. The result is true when LoadDataMap returns 0.
bool MapWindowModel::SelectMapFile(const std::string& file) {
  mapFileSelected = file;
  maps_.Clear(Map());
  maps_.SetFile(Map(), file);
  const int rc = maps_.LoadDataMap(Map(), reports_);
  ResetBoxes();
  ShowDescriptions();
  return rc == 0;
}

void MapWindowModel::UnselectMapFile(const std::function<bool(const std::string& question)>& confirm) {
  const std::string file = maps_.Snapshot(Map())->file;
  // Asks only when a file is set and a confirm callback is given; declining changes nothing.
  if (!file.empty() && confirm && !confirm("Unselect QMap file " + file)) return;
  ResetBoxes();
  mapFileSelected.clear();
  maps_.Clear(Map());
}

void MapWindowModel::Ok() { maps_.SetFlags(Map(), ChannelMaskFromBoxes(CheckBoxList)); }

// Only sets boxes, never clears them, so boxes already checked stay checked. Always returns 0.
int MapWindowModel::CheckboxFromQmapflags(std::uint32_t flags, const std::string& file) {
  maps_.SetFileAndFlags(Map(), file, flags);
  for (std::size_t i = 0; i < CheckBoxList.size(); ++i) {
    if ((flags >> i) & 1U) CheckBoxList[i].checked = true;
  }
  return 0;
}

// Returns the current map file if there is one, otherwise mapfileLocation, otherwise a fixed
// folder under optionFolder.
std::string MapWindowModel::DialogStart(const std::string& optionFolder, const std::string& mapfileLocation) const {
  const std::string file = maps_.Snapshot(Map())->file;
  if (!file.empty()) return file;
  return mapfileLocation.empty() ? optionFolder + "Meridan" : mapfileLocation;
}

PlatformWindowModel::PlatformWindowModel() {
  for (int n = 1; n <= 30; ++n) {
    CheckBox box{BoxName(n), kPlatformCaptions[static_cast<std::size_t>(n - 1)]};
    if (AlwaysOn(n)) {
      box.checked = true;
      box.enabled = false;
    }
    CheckBoxList.push_back(box);
  }
}

// Bit i sets box i+1, but only for enabled boxes, so the always-on boxes stay checked.
int PlatformWindowModel::CheckboxFromDataflags(std::uint32_t flags) {
  for (std::size_t i = 0; i < CheckBoxList.size(); ++i) {
    if (CheckBoxList[i].enabled) CheckBoxList[i].checked = (flags >> i) & 1U;
  }
  return 0;
}

}  // namespace sorbex::datafile
