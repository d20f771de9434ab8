#pragma once
// A data file read back for display: its title, its column titles and the numbers of the columns a
// reader asks for, row by row.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::datafile {

// "AC X'  (emu/Oe)" names the column "AC X'" in the unit "emu/Oe"; blanks inside the name are
// collapsed, and a title without a unit in parentheses is all name.
struct ColumnTitle {
  std::string name;
  std::string unit;
};
ColumnTitle SplitColumnTitle(std::string_view title);

class DatafileTable {
 public:
  static constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

  // Reads path, keeping the numbers of the columns whose names are in names (those the title line
  // lacks are left out). False with the reason in the operator's words (message) when the file
  // cannot be read or has no "[Data]" section with a title line.
  bool Read(const std::string& path, const std::vector<std::string>& names, std::string& message);

  const std::string& Title() const { return title_; }
  const std::vector<ColumnTitle>& Columns() const { return columns_; }
  std::size_t Rows() const { return rows_; }
  // The kept column of that name, or -1.
  int Column(std::string_view name) const;
  // The unit of a kept column.
  const std::string& Unit(int column) const;
  // The row's number in a kept column; NaN when the cell is empty or not a number.
  double Value(std::size_t row, int column) const;

 private:
  std::string title_;
  std::vector<ColumnTitle> columns_;
  std::vector<int> kept_;                    // index into columns_ of each kept column
  std::vector<std::vector<double>> values_;  // per kept column, per row
  std::size_t rows_ = 0;
};

}  // namespace sorbex::datafile
