#pragma once
// The logic of the map window and the platform data-channel window; the windows only show it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/DataMap.h"
#include "services/OptionNames.h"

namespace sorbex::datafile {

struct CheckBox {
  std::string name;  // "CheckBox01"
  std::string caption;
  bool checked = false;
  bool enabled = true;
};

// The mask of the checked boxes: "CheckBox" + a number n above 0 sets bit n - 1.
std::uint32_t ChannelMaskFromBoxes(const std::vector<CheckBox>& boxes);

// The option's own data-channel flags for a platform family.
std::uint32_t PlatformDataFlags(services::PlatformFamily family);

// Map window: channel boxes and the map file of map 0 (interactive) or 1 (sequence).
class MapWindowModel {
 public:
  MapWindowModel(DataMaps& maps, MapReports reports);

  bool IsInteractive = true;
  std::string mapFileSelected;
  std::vector<CheckBox> CheckBoxList;

  int Map() const { return IsInteractive ? kInteractiveMap : kSequenceMap; }
  std::string Caption(const std::string& productName) const { return productName + " Mapped Data"; }

  void Show();
  void SelectAll(bool checked);
  // A file chosen in the dialog; true when it loaded without invalid entries (the caller then
  // stores it as MapfileLocation).
  bool SelectMapFile(const std::string& file);
  // confirm asks "Unselect QMap file <file>" and answers OK.
  void UnselectMapFile(const std::function<bool(const std::string& question)>& confirm);
  void Ok();
  int CheckboxFromQmapflags(std::uint32_t flags, const std::string& file);
  // Where the file dialog starts: the map's file, else the option folder + "Meridan", replaced by
  // the MapfileLocation preference when there is one.
  std::string DialogStart(const std::string& optionFolder, const std::string& mapfileLocation) const;

 private:
  void ResetBoxes();
  void ShowDescriptions();

  DataMaps& maps_;
  MapReports reports_;
};

// Platform window: thirty data-channel boxes of the measurement commands.
class PlatformWindowModel {
 public:
  PlatformWindowModel();

  std::vector<CheckBox> CheckBoxList;

  std::string Caption() const { return "Kelvra"; }
  // The DataFlags for the current DC measurement command.
  std::uint32_t Ok() const { return ChannelMaskFromBoxes(CheckBoxList); }
  // Every enabled box follows its bit, all thirty of them.
  int CheckboxFromDataflags(std::uint32_t flags);
};

}  // namespace sorbex::datafile
