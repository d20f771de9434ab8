#pragma once
// The column layout of a data file: mode, harmonic columns, moment units, and the titles and
// column groups that follow from them.
#include <array>
#include <string>
#include <vector>

namespace sorbex::datafile {

inline constexpr int kQMapChannels = 16;
inline constexpr int kHarmonicColumns = 91;  // the mask and ten cells for each of harmonics 2 to 10

struct DataLayout {
  bool vantorMode = false;
  int harmonics = 0;  // above 0: harmonic columns follow the fixed ones
  int uuUnits = 0;    // 0 emu, 1 Am2

  int FixedColumns() const { return vantorMode ? 38 : 53; }
  bool HasHarmonics() const { return harmonics > 0; }
  int TotalColumns() const { return FixedColumns() + (HasHarmonics() ? kHarmonicColumns : 0) + kQMapChannels; }
  // 1-based column of QMap channel c (1..16).
  int QMapColumn(int c) const { return FixedColumns() + (HasHarmonics() ? kHarmonicColumns : 0) + c; }
  std::string MomentUnit() const { return uuUnits == 1 ? "Am2" : "emu"; }
  // Factor from the model's emu to the unit the titles name.
  double EmuToUu() const { return uuUnits == 1 ? 0.001 : 1.0; }
};

// The fixed column titles of the mode, in order (53 or 38).
std::vector<std::string> FixedTitles(const DataLayout& layout);
// The 91 harmonic titles ("Harmonic" first); empty without harmonics.
std::vector<std::string> HarmonicTitles(const DataLayout& layout);
// "QMap 01" .. "QMap 16", each replaced by a non-empty name of names[c - 1].
std::vector<std::string> QMapTitles(const std::array<std::string, kQMapChannels>& names);
// The whole title line (no line end); QMap names are written as CSV cells.
std::string TitleLine(const DataLayout& layout, const std::array<std::string, kQMapChannels>& qmapNames);

// The FIELDGROUP lines of the mode, with the QMap columns numbered where they actually are.
std::vector<std::string> FieldGroupLines(const DataLayout& layout);

// The raw file's title line.
std::string RawTitleLine(const DataLayout& layout);

}  // namespace sorbex::datafile
