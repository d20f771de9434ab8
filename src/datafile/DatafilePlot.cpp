/*
 * Turns a data file's table into plot panels. MakeDatafilePlot finds the seven plot columns and
 * sorts rows by their kind value into DC rows and AC rows. It then builds one panel for each kind
 * through DcPanel and AcPanel, which choose the x axis from whether field, temperature or
 * frequency actually moves across those rows. Series keep row order and skip points with NaN in
 * either coordinate. Empty series and empty panels are dropped before the result is marked ok.
 * LoadDatafilePlot reads the file with PlotColumnNames(), so the table keeps only these columns.
 */
#include "datafile/DatafilePlot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

// The row's kind value: 1 puts the row in the AC panel and 2 in the DC panel; any other value, 3
// included, is left out of both.
constexpr const char* kKind = "AC=1 DC=2 Locate=3";
constexpr const char* kTemperature = "Temperature";
constexpr const char* kField = "Magnetic Field";
constexpr const char* kMoment = "DC Moment";
constexpr const char* kChiReal = "AC X'";
constexpr const char* kChiImaginary = "AC X\"";
constexpr const char* kFrequency = "AC Frequency";

// A quantity varies when its span passes both a floor (the readings' noise at a set point) and a
// share of its size (a field held at 10 kOe wanders more than one held at 10 Oe).
struct Spread {
  double floor;
  double share;
};
// Example for the field: a span of 9990 to 10010 Oe must pass max(1, 0.01 × 10010) = 100.1, so a
// 20 Oe wander counts as steady, while 0 to 10 Oe passes max(1, 0.1) = 1 and varies.
constexpr Spread kFieldSpread{1.0, 0.01};         // Oe
constexpr Spread kTemperatureSpread{0.05, 0.01};  // K
constexpr Spread kFrequencySpread{0.01, 0.01};    // Hz
// Frequencies within this share of each other are one frequency of a list.
constexpr double kSameFrequency = 0.01;
// Up to this many frequencies each get their own pair of curves; FrequencyGroups stops after
// finding one more, and AcPanel then draws single curves.
constexpr std::size_t kMostFrequencySeries = 6;

// NaNs are skipped, and size is the largest absolute value seen. With no numbers, or with a single
// repeated value, high > low fails and the result is false.
bool Varies(const std::vector<double>& values, Spread spread) {
  double low = INFINITY;
  double high = -INFINITY;
  double size = 0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
    size = std::max(size, std::fabs(v));
  }
  return high > low && high - low > std::max(spread.floor, spread.share * size);
}

// Each member is an index among the table's kept columns, or -1 when the file lacks that column.
struct Columns {
  int kind = -1;
  int temperature = -1;
  int field = -1;
  int moment = -1;
  int chiReal = -1;
  int chiImaginary = -1;
  int frequency = -1;
};

// Yields "Magnetic Field (Oe)" when the column has a unit, and the bare name when it has none.
std::string Label(const DatafileTable& table, int column, const std::string& name) {
  const std::string& unit = table.Unit(column);
  return unit.empty() ? name : name + " (" + unit + ")";
}

// Gives one value per listed row. An absent column (index -1) gives all NaN, so Series later drops
// every point rather than failing.
std::vector<double> ColumnValues(const DatafileTable& table, int column, const std::vector<std::size_t>& rows) {
  std::vector<double> values;
  values.reserve(rows.size());
  for (std::size_t row : rows) values.push_back(column < 0 ? NAN : table.Value(row, column));
  return values;
}

// y is indexed by x's positions, so both vectors must be the same length; ColumnValues over the
// same rows ensures this.
PlotSeries Series(std::string name, const std::vector<double>& x, const std::vector<double>& y) {
  PlotSeries s{std::move(name), {}};
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isnan(x[i]) && !std::isnan(y[i])) s.points.push_back({x[i], y[i]});
  }
  return s;
}

void DropEmptySeries(PlotPanel& panel) {
  std::erase_if(panel.series, [](const PlotSeries& s) { return s.points.empty(); });
}

bool HasPoints(const PlotPanel& panel) {
  return std::any_of(panel.series.begin(), panel.series.end(), [](const PlotSeries& s) { return !s.points.empty(); });
}

// Plots against temperature only when a temperature column exists and either there is no field
// column or the field stays steady while the temperature moves; otherwise it plots against field.
// MakeDatafilePlot only calls this when a field or temperature column exists.
PlotPanel DcPanel(const DatafileTable& table, const Columns& c, const std::vector<std::size_t>& rows) {
  const std::vector<double> field = ColumnValues(table, c.field, rows);
  const std::vector<double> temperature = ColumnValues(table, c.temperature, rows);
  const std::vector<double> moment = ColumnValues(table, c.moment, rows);
  PlotPanel panel;
  const bool byTemperature = c.temperature >= 0 && (c.field < 0 || (!Varies(field, kFieldSpread) &&
                                                                    Varies(temperature, kTemperatureSpread)));
  panel.axis = byTemperature ? PlotAxis::Temperature : PlotAxis::Field;
  panel.title = byTemperature ? "DC moment vs. temperature" : "DC moment vs. field";
  panel.xLabel = byTemperature ? Label(table, c.temperature, kTemperature) : Label(table, c.field, kField);
  panel.yLabel = Label(table, c.moment, "Moment");
  panel.series.push_back(Series("Moment", byTemperature ? temperature : field, moment));
  return panel;
}

// The distinct frequencies in order of first appearance and each row's index into them; it stops
// looking once there are more than a plot draws apart (a frequency sweep has one a row).
std::vector<double> FrequencyGroups(const std::vector<double>& frequency, std::vector<int>& group) {
  std::vector<double> distinct;
  group.assign(frequency.size(), -1);
  // The condition lets distinct grow to kMostFrequencySeries + 1 before stopping. Rows after that
  // point keep group -1, and the caller treats seven found as a sweep.
  for (std::size_t i = 0; i < frequency.size() && distinct.size() <= kMostFrequencySeries; ++i) {
    const double f = frequency[i];
    if (std::isnan(f)) continue;
    const auto same = std::find_if(distinct.begin(), distinct.end(), [f](double d) {
      // Relative tolerance: 100 Hz and 100.5 Hz give |0.5| ≤ 0.01 × 100.5 = 1.005, so they share
      // one group.
      return std::fabs(d - f) <= kSameFrequency * std::max(std::fabs(d), std::fabs(f));
    });
    // For a new frequency, same is end(), so the index equals distinct.size(), which is exactly
    // the slot the push_back below gives it.
    group[i] = static_cast<int>(same - distinct.begin());
    if (same == distinct.end()) distinct.push_back(f);
  }
  return distinct;
}

// Plots against frequency only when a frequency column exists and either there is no temperature
// column or the temperature stays steady while the frequency moves; otherwise it plots against
// temperature.
PlotPanel AcPanel(const DatafileTable& table, const Columns& c, const std::vector<std::size_t>& rows) {
  const std::vector<double> temperature = ColumnValues(table, c.temperature, rows);
  const std::vector<double> frequency = ColumnValues(table, c.frequency, rows);
  const std::vector<double> real = ColumnValues(table, c.chiReal, rows);
  const std::vector<double> imaginary = ColumnValues(table, c.chiImaginary, rows);
  PlotPanel panel;
  const bool byFrequency = c.frequency >= 0 && (c.temperature < 0 || (!Varies(temperature, kTemperatureSpread) &&
                                                                      Varies(frequency, kFrequencySpread)));
  panel.axis = byFrequency ? PlotAxis::Frequency : PlotAxis::Temperature;
  panel.title = byFrequency ? "AC susceptibility vs. frequency" : "AC susceptibility vs. temperature";
  panel.xLabel = byFrequency ? Label(table, c.frequency, "Frequency") : Label(table, c.temperature, kTemperature);
  // The y unit comes from the χ′ column, or from χ″ when the file lacks χ′.
  const int unitColumn = c.chiReal >= 0 ? c.chiReal : c.chiImaginary;
  panel.yLabel = Label(table, unitColumn, "χ");
  const std::vector<double>& x = byFrequency ? frequency : temperature;

  // A temperature sweep at a list of frequencies: one pair of curves per frequency. A failed point
  // (no χ, frequency 0) is no frequency of the list.
  std::vector<double> measured = frequency;
  for (std::size_t i = 0; i < measured.size(); ++i) {
    if (std::isnan(real[i]) && std::isnan(imaginary[i])) measured[i] = NAN;
  }
  std::vector<int> group;
  const std::vector<double> distinct = FrequencyGroups(measured, group);
  // Splits by frequency only on a temperature axis with 2 to 6 distinct frequencies. One
  // frequency, or the seven that mark a sweep, falls through to a single pair of curves.
  if (!byFrequency && distinct.size() >= 2 && distinct.size() <= kMostFrequencySeries) {
    for (std::size_t g = 0; g < distinct.size(); ++g) {
      // gx is NaN outside group g, so Series keeps only that group's rows while real and imaginary
      // stay shared across all groups.
      std::vector<double> gx(x.size(), NAN);
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (group[i] == static_cast<int>(g)) gx[i] = x[i];
      }
      // Each label shows the first-seen frequency of the group, not an average of the group's
      // values.
      const std::string hz = " " + platform::FormatG(distinct[g], 4) + " Hz";
      panel.series.push_back(Series("χ′" + hz, gx, real));
      panel.series.push_back(Series("χ″" + hz, gx, imaginary));
    }
    return panel;
  }
  panel.series.push_back(Series("χ′", x, real));
  panel.series.push_back(Series("χ″", x, imaginary));
  return panel;
}

}  // namespace

// Built once on first call; Read matches these names against the file's titles, so their order
// here does not matter.
const std::vector<std::string>& PlotColumnNames() {
  static const std::vector<std::string> names = {kKind, kTemperature, kField, kMoment, kChiReal, kChiImaginary, kFrequency};
  return names;
}

PlotResult MakeDatafilePlot(const DatafileTable& table, const std::string& name) {
  PlotResult result;
  Columns c;
  c.kind = table.Column(kKind);
  c.temperature = table.Column(kTemperature);
  c.field = table.Column(kField);
  c.moment = table.Column(kMoment);
  c.chiReal = table.Column(kChiReal);
  c.chiImaginary = table.Column(kChiImaginary);
  c.frequency = table.Column(kFrequency);
  // The DC panel needs a moment column plus field or temperature. The AC panel needs either χ
  // column plus temperature or frequency.
  const bool dcColumns = c.moment >= 0 && (c.field >= 0 || c.temperature >= 0);
  const bool acColumns = (c.chiReal >= 0 || c.chiImaginary >= 0) && (c.temperature >= 0 || c.frequency >= 0);
  if (!dcColumns && !acColumns) {
    result.message = name + " has no columns to plot: it needs \"DC Moment\" with \"Magnetic Field\" or "
                            "\"Temperature\", or \"AC X'\" and \"AC X\"\" with \"Temperature\" or \"AC Frequency\"";
    return result;
  }
  if (table.Rows() == 0) {
    result.message = name + " has no rows to plot";
    return result;
  }
  // Rows say their kind; a layout without that column (the AC-only variant) has AC rows only.
  std::vector<std::size_t> dcRows;
  std::vector<std::size_t> acRows;
  for (std::size_t row = 0; row < table.Rows(); ++row) {
    // A table without a kind column treats every row as AC, kind 1.
    const double kind = c.kind >= 0 ? table.Value(row, c.kind) : 1;
    if (kind == 2 && dcColumns) dcRows.push_back(row);
    if (kind == 1 && acColumns) acRows.push_back(row);
  }
  // The file's TITLE line is used when present; otherwise the plot is titled with the file name
  // alone, without its directory.
  result.plot.title = table.Title().empty() ? std::filesystem::path(name).filename().string() : table.Title();
  if (!dcRows.empty()) {
    PlotPanel panel = DcPanel(table, c, dcRows);
    DropEmptySeries(panel);
    // A panel is kept only if some series still has points after NaN filtering.
    if (HasPoints(panel)) result.plot.panels.push_back(std::move(panel));
  }
  if (!acRows.empty()) {
    PlotPanel panel = AcPanel(table, c, acRows);
    DropEmptySeries(panel);
    if (HasPoints(panel)) result.plot.panels.push_back(std::move(panel));
  }
  // Reached when rows exist but none is a DC or AC row, or every value of those rows is missing.
  if (result.plot.panels.empty()) {
    result.message = name + " has no DC or AC measurement rows with values to plot";
    return result;
  }
  result.ok = true;
  return result;
}

PlotResult LoadDatafilePlot(const std::string& path) {
  DatafileTable table;
  PlotResult result;
  // On a read failure, Read has already filled result.message, and ok stays false.
  if (!table.Read(path, PlotColumnNames(), result.message)) return result;
  // The path doubles as the name, so messages and the fallback title come from it.
  return MakeDatafilePlot(table, path);
}

// "run.DAT" becomes "run.png", while "run.txt" becomes "run.txt.png" because only a .dat extension
// is stripped.
std::string PlotImagePath(const std::string& datafile) {
  std::filesystem::path path(datafile);
  if (platform::EqualsIgnoreCase(path.extension().string(), ".dat")) path.replace_extension();
  return path.string() + ".png";
}

}  // namespace sorbex::datafile
