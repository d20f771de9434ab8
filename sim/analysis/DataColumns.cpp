/*
 * Reads a data file into column titles and rows of text cells. Load reads the file and hands its
 * content to Parse, which finds the "[Data]" line, takes the next line as the titles and each
 * later non-blank line as a row, splitting every one with SplitCsvLine. Cells stay text until
 * Column converts one titled column to numbers.
 */
#include "sim/analysis/DataColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datafile/CsvText.h"
#include "datafile/DatafileFiles.h"
#include "platform/TextCodec.h"

namespace sorbex::sim::analysis {

// Starts with one empty cell, so an empty line gives one empty cell and each unquoted comma adds
// one. For example, a,"b,""c""",d gives the three cells a, b,"c" and d. A quote that is never
// closed runs to the end of the line.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted) {
      if (c != '"') {
        cells.back() += c;
      } else if (k + 1 < line.size() && line[k + 1] == '"') {
        cells.back() += '"';
        ++k;
      } else {
        // A closing quote only ends quoting, so any characters after it before the next comma
        // still join the same cell.
        quoted = false;
      }
    } else if (c == '"' && cells.back().empty()) {
      // Only a cell's first character opens a quote: the titles hold bare ones, as in AC X".
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::optional<DataColumns> DataColumns::Load(const std::string& path, std::string& error) {
  std::string content;
  // A read failure becomes the operator's message from FileErrorText, and no columns are returned.
  if (const int rc = datafile::ReadWholeFile(path, content); rc != 0) {
    error = datafile::FileErrorText(path, rc);
    return std::nullopt;
  }
  return Parse(content, path, error);
}

std::optional<DataColumns> DataColumns::Parse(const std::string& content, const std::string& name,
                                              std::string& error) {
  const std::vector<std::string> lines = datafile::SplitLines(content);
  auto data = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return platform::EqualsIgnoreCase(platform::Trim(line), "[Data]");
  });
  // The match on "[Data]" trims the line and ignores case, and a title line must follow it, so a
  // file that ends on "[Data]" is refused.
  if (data == lines.end() || data + 1 == lines.end()) {
    error = name + " is not a data file: it has no [Data] line followed by the column titles";
    return std::nullopt;
  }
  DataColumns columns;
  columns.titles_ = SplitCsvLine(*(data + 1));
  // Blank lines are dropped, so a row's index is not its line number, and a row may hold fewer or
  // more cells than there are titles.
  for (auto it = data + 2; it != lines.end(); ++it) {
    if (!platform::Trim(*it).empty()) columns.rows_.push_back(SplitCsvLine(*it));
  }
  return columns;
}

bool DataColumns::Has(const std::string& title) const {
  return std::find(titles_.begin(), titles_.end(), title) != titles_.end();
}

// The title must match exactly, and the first column wins when a title repeats. The result always
// has one value per row, NaN where the row is too short or the cell does not parse.
std::vector<double> DataColumns::Column(const std::string& title) const {
  const auto found = std::find(titles_.begin(), titles_.end(), title);
  if (found == titles_.end()) return {};
  const auto index = static_cast<std::size_t>(found - titles_.begin());
  std::vector<double> values;
  values.reserve(rows_.size());
  for (const auto& row : rows_) {
    const auto value = index < row.size() ? platform::ParseDouble(row[index]) : std::nullopt;
    values.push_back(value.value_or(std::numeric_limits<double>::quiet_NaN()));
  }
  return values;
}

}  // namespace sorbex::sim::analysis
