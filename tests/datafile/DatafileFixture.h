#pragma once
// A temporary data folder, the manual clock, and measurement records of each row kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/DataFileService.h"
#include "datafile/DatafileRow.h"
#include "platform/TestPlatform.h"

namespace sorbex::datafile::test {

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// Lines of a file without their CR LF.
std::vector<std::string> FileLines(const std::string& path);
// Cells of a CSV line: a cell that starts with a quote is quoted (RFC 4180), others keep their quotes.
std::vector<std::string> SplitCsv(const std::string& line);
std::string GoldenPath(const std::string& name);
// Compares a file with its golden byte for byte; SORBEX_UPDATE_GOLDEN=1 rewrites the golden.
void ExpectMatchesGolden(const std::string& path, const std::string& golden);

HeaderSettings TestHeader(bool vantor, int harmonics, int units);
TSampleDescription TestSample();

dc::TVsmMeasurement DcPoint(int number);
dc::TVsmMeasurement AcPoint(int number, double drive);
dc::TVsmMeasurement LocatePoint(double centre);
TRawMeasureResults RawPoint(int measureType);

class DatafileFixture : public ::testing::Test {
 protected:
  DatafileFixture();
  ~DatafileFixture() override;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  platform::TestPlatform platform_{platform::DateTime{2026, 3, 14, 14, 7, 0, 0}};
  std::filesystem::path dir_;
  DataMaps maps_;
  DataFileService service_{maps_};
  std::vector<std::pair<int, std::string>> status_;
  std::vector<std::string> trace_;
  int changed_ = 0;
};

}  // namespace sorbex::datafile::test
