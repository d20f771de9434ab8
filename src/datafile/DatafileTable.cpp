/*
 * Reads a data file back as numbers. Read loads the whole file and takes the TITLE line from
 * before the "[Data]" marker. It parses the line after the marker as column titles and keeps only
 * the columns whose names the caller asked for. Each later non-blank line becomes a row, with
 * absent, non-numeric or unset cells stored as NaN. Column, Unit and Value then index the kept
 * columns, not the file's own column positions.
 */
#include "datafile/DatafileTable.h"

#include <algorithm>

#include "datafile/CsvText.h"
#include "datafile/DatafileFiles.h"
#include "config/NotSetValue.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

// Example: "  AC X'\t (emu/Oe) " becomes "AC X' (emu/Oe)". Leading blanks are dropped because out
// is still empty, and trailing ones because no character follows them.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

double CellValue(std::string_view cell) {
  const auto value = platform::ParseDouble(cell);
  // A writer of another layout may leave the unset marker in a cell.
  if (!value || *value == config::NotSetValue) return DatafileTable::kMissing;
  return *value;
}

}  // namespace

// Splits at the last " (": "Temperature (K)" gives name "Temperature" and unit "K". " ()" at the
// end gives an empty unit, and a title without a closing ")" is all name.
ColumnTitle SplitColumnTitle(std::string_view title) {
  const std::string text = CollapseBlanks(title);
  const std::size_t open = text.rfind(" (");
  if (open == std::string::npos || text.size() < open + 3 || text.back() != ')') return {text, {}};
  return {text.substr(0, open), text.substr(open + 2, text.size() - open - 3)};
}

bool DatafileTable::Read(const std::string& path, const std::vector<std::string>& names, std::string& message) {
  *this = DatafileTable{};
  message.clear();
  std::string content;
  if (const int rc = ReadWholeFile(path, content); rc != 0) {
    message = FileErrorText(path, rc);
    return false;
  }
  const std::vector<std::string> lines = SplitLines(content);
  content.clear();
  content.shrink_to_fit();
  std::size_t at = 0;
  // The marker is matched case-insensitively after trimming. The TITLE lines before it set the
  // title, and the last one wins.
  for (; at < lines.size(); ++at) {
    if (platform::ToUpperAscii(platform::Trim(lines[at])).starts_with("[DATA]")) break;
    if (lines[at].starts_with("TITLE,")) title_ = lines[at].substr(6);
  }
  if (at + 1 >= lines.size()) {
    message = path + " is not a data file: it has no [Data] section with column titles";
    return false;
  }
  for (const std::string& cell : SplitCsvCells(lines[at + 1])) columns_.push_back(SplitColumnTitle(cell));
  // Each requested name keeps the first file column with that title; a name requested twice is
  // kept twice.
  for (const std::string& name : names) {
    const auto found = std::find_if(columns_.begin(), columns_.end(), [&](const ColumnTitle& c) { return c.name == name; });
    if (found != columns_.end()) kept_.push_back(static_cast<int>(found - columns_.begin()));
  }
  values_.resize(kept_.size());
  for (std::size_t i = at + 2; i < lines.size(); ++i) {
    if (platform::Trim(lines[i]).empty()) continue;
    const std::vector<std::string> cells = SplitCsvCells(lines[i]);
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      const auto column = static_cast<std::size_t>(kept_[k]);
      // Short rows give NaN for kept columns past their last cell.
      values_[k].push_back(column < cells.size() ? CellValue(cells[column]) : kMissing);
    }
    ++rows_;
  }
  return true;
}

// Returns an index into the kept columns, the form Unit and Value expect.
int DatafileTable::Column(std::string_view name) const {
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    if (columns_[static_cast<std::size_t>(kept_[k])].name == name) return static_cast<int>(k);
  }
  return -1;
}

// Neither Unit nor Value checks bounds: column must be a non-negative result of Column(), and row
// must be below Rows().
const std::string& DatafileTable::Unit(int column) const {
  return columns_[static_cast<std::size_t>(kept_[static_cast<std::size_t>(column)])].unit;
}

double DatafileTable::Value(std::size_t row, int column) const {
  return values_[static_cast<std::size_t>(column)][row];
}

}  // namespace sorbex::datafile
