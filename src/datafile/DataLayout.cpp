/*
 * Builds the title line, FIELDGROUP lines and raw title line of a data file from a DataLayout. The
 * 53 normal titles are the base; vantorMode drops the columns NormalOnly lists and renames one.
 * Harmonic and QMap titles follow, so the column numbers FieldGroupLines writes depend on the same
 * mode and harmonic setting.
 */
#include "datafile/DataLayout.h"

#include "datafile/CsvText.h"
#include "platform/Format.h"

namespace sorbex::datafile {

namespace {

constexpr char DQ = '"';

// Columns present in normal mode only.
bool NormalOnly(int column) {
  // Fifteen columns are listed, so vantorMode keeps 53 - 15 = 38, the count FixedColumns gives.
  switch (column) {
    case 17: case 18: case 19: case 21: case 22: case 28: case 29:
    case 36: case 37: case 48: case 49: case 50: case 51: case 52: case 53:
      return true;
    default:
      return false;
  }
}

std::string Join(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += cells[i];
  }
  return out;
}

std::string JoinNumbers(const std::vector<int>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(numbers[i]);
  }
  return out;
}

}  // namespace

std::vector<std::string> FixedTitles(const DataLayout& layout) {
  const std::string mu = layout.MomentUnit();
  const std::string su = mu + "/Oe";
  const std::string fu = "Oe";
  const std::string du = "Oe";
  // Title 21 is written as a quoted cell. Titles 12, 14, 27 and 29 carry a bare quote, which
  // SplitCsvCells keeps because those cells do not start with one.
  const std::string q(1, DQ);
  const std::vector<std::string> normal = {
      "Comment",
      "Time Stamp (sec)",
      "Temperature (K)",
      "Magnetic Field (" + fu + ")",
      "AC Moment (" + mu + ")",
      "AC Std. Dev. (" + mu + ")",
      "AC Phase (deg)",
      "AC Phase Std. Dev. (deg)",
      "AC Suscept. (" + su + ")",
      "AC Suscept. Std. Dev. (" + su + ")",
      "AC X'  (" + su + ")",
      "AC X" + q + " (" + su + ")",
      "AC X' Std. Dev. (" + su + ")",
      "AC X" + q + " Std. Dev. (" + su + ")",
      "AC Drive (" + du + ")",
      "AC Frequency (Hz)",
      "DC Moment (" + mu + ")",
      "DC Std. Err. (" + mu + ")",
      "DC Quad. Moment (" + mu + ")",
      "Range (mV)",
      q + "AC=1 DC=2 Locate=3" + q,
      "Measure Type",
      "Measure Count",
      "Measure Time (sec)",
      "Measure Number",
      "AC X' Raw (" + su + ")",
      "AC X" + q + " Raw (" + su + ")",
      "DC M. Raw' (" + mu + ")",
      "DC M. Raw" + q + " (" + mu + ")",
      "Coil InPhase (V)",
      "Coil Quadrature (V)",
      "Null Status",
      "Trim Ratio",
      "Trim Phase (deg.)",
      "Max. Signal (mV)",
      "Motor Frequency (Hz)",
      "Motor Ampl. (mm)",
      "System Temp. (K)",
      "Min. Temperature (K)",
      "Max. Temperature (K)",
      "Min. Field (" + fu + ")",
      "Max. Field (" + fu + ")",
      "Pressure (Torr)",
      "Temp. Status (code)",
      "Field Status (code)",
      "Chamber Status (code)",
      "Measure Status (code)",
      "Center Position (mm)",
      "Transport Action",
      "Motor Lag (deg)",
      "Motor Current (amps)",
      "Motor Heatsink Temp. (C)",
      "Motor Board Temp. (C)",
  };
  if (!layout.vantorMode) return normal;
  std::vector<std::string> vantor;
  // Columns are 1-based into normal. Nine listed columns come before 38, so column 38, "System
  // Temp. (K)" in normal, is renamed and lands at position 29.
  for (int column = 1; column <= 53; ++column) {
    if (NormalOnly(column)) continue;
    vantor.push_back(column == 38 ? "Block Temp. (K)" : normal[static_cast<std::size_t>(column - 1)]);
  }
  return vantor;
}

std::vector<std::string> HarmonicTitles(const DataLayout& layout) {
  std::vector<std::string> titles;
  if (!layout.HasHarmonics()) return titles;
  const std::string mu = layout.MomentUnit();
  const std::string su = mu + "/Oe";
  // One "Harmonic" cell plus ten titles for each of harmonics 2 to 10 gives 1 + 9 × 10 = 91, the
  // count kHarmonicColumns expects.
  titles.push_back("Harmonic");
  for (int k = 2; k <= 10; ++k) {
    const std::string ac = "AC[" + std::to_string(k) + "] ";
    titles.push_back(ac + "Moment (" + mu + ")");
    titles.push_back(ac + "Std. Dev. (" + mu + ")");
    titles.push_back(ac + "Phase (deg)");
    titles.push_back(ac + "Phase Std. Dev. (deg)");
    titles.push_back(ac + "Suscept. (" + su + ")");
    titles.push_back(ac + "Suscept. Std. Dev. (" + su + ")");
    titles.push_back(ac + "X' (" + su + ")");
    titles.push_back(ac + "X\" (" + su + ")");
    titles.push_back(ac + "X' Std. Dev. (" + su + ")");
    titles.push_back(ac + "X\" Std. Dev. (" + su + ")");
  }
  return titles;
}

std::vector<std::string> QMapTitles(const std::array<std::string, kQMapChannels>& names) {
  std::vector<std::string> titles;
  for (int c = 1; c <= kQMapChannels; ++c) {
    const std::string& name = names[static_cast<std::size_t>(c - 1)];
    // An unnamed channel gets its default title; for example, channel 3 gives "QMap 03". A name
    // goes through CsvCell, so a comma in it is quoted rather than splitting the column.
    titles.push_back(name.empty() ? platform::Format("QMap %.2d", c) : CsvCell(name));
  }
  return titles;
}

std::string TitleLine(const DataLayout& layout, const std::array<std::string, kQMapChannels>& qmapNames) {
  std::vector<std::string> titles = FixedTitles(layout);
  for (auto& t : HarmonicTitles(layout)) titles.push_back(std::move(t));
  for (auto& t : QMapTitles(qmapNames)) titles.push_back(std::move(t));
  // Fixed, harmonic and QMap titles are joined in the order QMapColumn counts. With 53 fixed
  // columns and harmonics, the QMap titles occupy columns 145 to 160.
  return Join(titles);
}

std::vector<std::string> FieldGroupLines(const DataLayout& layout) {
  std::vector<int> qmap;
  // QMap columns come from QMapColumn rather than constants and are appended to the Diagnostic
  // group. Without harmonics they are 54 to 69 in normal mode and 39 to 54 with vantorMode.
  for (int c = 1; c <= kQMapChannels; ++c) qmap.push_back(layout.QMapColumn(c));
  std::vector<std::string> lines;
  if (layout.vantorMode) {
    std::vector<int> diag = {21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33};
    diag.insert(diag.end(), qmap.begin(), qmap.end());
    lines.push_back("FIELDGROUP, AC, 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,28,34,35,36,37,38");
    lines.push_back("FIELDGROUP, Diagnostic, " + JoinNumbers(diag));
  } else {
    std::vector<int> diag = {26, 27, 28, 29, 30, 31, 32, 33, 34, 38, 39, 40, 41, 42, 52, 53};
    diag.insert(diag.end(), qmap.begin(), qmap.end());
    lines.push_back("FIELDGROUP, AC, 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,20,21,22,23,24,25,35,43,44,45,46,47,48,49");
    lines.push_back("FIELDGROUP, DC, 2,3,4,17,18,19,20,21,23,24,25,35,36,37,43,44,45,46,47,48,49,50,51");
    lines.push_back("FIELDGROUP, Diagnostic, " + JoinNumbers(diag));
  }
  return lines;
}

std::string RawTitleLine(const DataLayout& layout) {
  std::vector<std::string> titles = {
      "Comment", "Time (sec)", "Measure No.", "Measure Type", "Point Type", "Temperature (K)",
      "Field (Oe)", "Drive (Oe or mm)", "Frequency (Hz)", "Gain", "Position (mm)", "Ch1_inPhase (V)",
      "Ch1_quadrature (V)", "Ch2_inPhase (V)", "Ch2_quadrature (V)", "Trim ratio", "Trim phase (deg)",
      "Null Status", "Ch1_maxSignal (V)", "Ch2_maxSignal (V)"};
  // Harmonics add 1 + 9 × 2 = 19 raw titles: a "Harmonics" column, then an in-phase and a
  // quadrature voltage for each of harmonics 2 to 10.
  if (layout.HasHarmonics()) {
    titles.push_back("Harmonics");
    for (int k = 2; k <= 10; ++k) {
      titles.push_back("Vin[" + std::to_string(k) + "] (V)");
      titles.push_back("Vquad[" + std::to_string(k) + "] (V)");
    }
  }
  return Join(titles);
}

}  // namespace sorbex::datafile
