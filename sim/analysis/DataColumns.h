#pragma once
// The rows of one of the option's data files, by column title: the header block up to "[Data]"
// is skipped, the title line names the columns, cells are CSV (quoted cells with doubled
// quotes; a quote inside an unquoted cell is a character of it). An empty cell, or one that is not a number, reads as NaN.
#include <optional>
#include <string>
#include <vector>

namespace sorbex::sim::analysis {

class DataColumns {
 public:
  // Nothing on failure, with the reason in the operator's words on error.
  static std::optional<DataColumns> Load(const std::string& path, std::string& error);
  static std::optional<DataColumns> Parse(const std::string& content, const std::string& name, std::string& error);

  // The column of that exact title; empty when the file has none.
  std::vector<double> Column(const std::string& title) const;
  bool Has(const std::string& title) const;
  std::size_t Rows() const { return rows_.size(); }
  const std::vector<std::string>& Titles() const { return titles_; }

 private:
  std::vector<std::string> titles_;
  std::vector<std::vector<std::string>> rows_;
};

// One CSV line's cells, quotes removed.
std::vector<std::string> SplitCsvLine(const std::string& line);

}  // namespace sorbex::sim::analysis
