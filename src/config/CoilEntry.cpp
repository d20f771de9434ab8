/*
 * Turns coil entries and trim tables from text into TTableXY tables. ParseCoilEntry clears the
 * table and lets Evaluate fill it from one number or a comma list and interpolate it at
 * kCoilEntryTemperature. It clears the table again on failure. ParseTrimTable splits its text with
 * SplitAtCommas and fills a ratio and a phase table side by side.
 */
#include "config/CoilEntry.h"

#include <optional>
#include <vector>

#include "platform/TextCodec.h"

namespace sorbex::config {
namespace {

bool Evaluate(std::string_view text, tables::TTableXY& table, double& value) {
  if (text.find(',') != std::string_view::npos) {
    // An empty table would give no value at 300 K at all, so a list must hold points.
    if (table.Parse(text) != 0 || table.Count() == 0) return false;
  } else {
    const auto v = platform::ParseDouble(text);
    // A single number becomes one point at kCoilEntryTemperature, the temperature it is read back
    // at below.
    if (!v || table.Add(kCoilEntryTemperature, *v) != 0) return false;
  }
  return table.Validate() == 0 && table.Interpret(kCoilEntryTemperature, value) == 0;
}

std::vector<std::string> SplitAtCommas(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Empty items are kept, so "1,,2" gives three items and fails number parsing later. npos as a
    // length takes the rest of the text.
    items.push_back(platform::Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

}  // namespace

double ParseCoilEntry(std::string_view label, std::string_view text, tables::TTableXY& table, ConfigReporter& report) {
  table.Clear();
  double value = 0;
  if (Evaluate(text, table, value)) return value;
  table.Clear();
  report.Status(1, "Invalid coil calibration entry: " + std::string(label) + std::string(text));
  return NotSetValue;
}

int ParseTrimTable(std::string_view text, tables::TTableXY& ratioTable, tables::TTableXY& phaseTable) {
  std::string body = platform::Trim(text.substr(0, text.find(';')));
  // Only one trailing comma is dropped: "1,2,3,," keeps one and splits into four items, which is
  // not a multiple of 3.
  if (!body.empty() && body.back() == ',') body = platform::Trim(std::string_view(body).substr(0, body.size() - 1));
  if (body.empty()) return kTrimEmpty;
  const std::vector<std::string> items = SplitAtCommas(body);
  if (items.size() % 3 != 0) return kTrimInvalid;

  ratioTable.Clear();
  phaseTable.Clear();
  double offset = 0;
  std::optional<double> previous;
  for (std::size_t i = 0; i < items.size(); i += 3) {
    const auto f = platform::ParseDouble(items[i]);
    const auto r = platform::ParseDouble(items[i + 1]);
    const auto phase = platform::ParseDouble(items[i + 2]);
    if (!f || !r || !phase || *r < 0) return kTrimInvalid;
    double p = *phase + offset;
    if (previous) {
      // The offset is replaced, not accumulated: each step is taken the short way round.
      if (p - *previous > 180) {
        p -= 360;
        offset = -360;
      }
      if (p - *previous < -180) {
        p += 360;
        offset = 360;
      }
    }
    // previous moves on even when the point is then skipped as a repeated frequency.
    previous = p;
    // A repeated frequency is skipped in both tables alike; a full table is a failure.
    const int ratioAdded = ratioTable.Add(*f, *r);
    if (ratioAdded == 2) return kTrimInvalid;
    if (ratioAdded == 0 && phaseTable.Add(*f, p) != 0) return kTrimInvalid;
  }
  return ratioTable.Validate() == 0 && phaseTable.Validate() == 0 ? kTrimOk : kTrimInvalid;
}

}  // namespace sorbex::config
