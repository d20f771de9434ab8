// Reading the option's data files by column title.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "sim/analysis/DataColumns.h"

namespace sorbex::sim::analysis {
namespace {

// Rows() counts only rows after the title line that follows [Data], so the header block never
// reaches a column, and the empty line between data rows does not count as a row: six lines after
// [Header] give 3 rows.
TEST(DataColumnsTest, ReadsTheRowsAfterTheHeaderBlock) {
  const std::string text =
      "\xEF\xBB\xBF[Header]\r\nTITLE,a, \"quoted\" title\r\nINFO,10,SAMPLE_MASS\r\n[Data]\r\n"
      "Comment,Temperature (K),AC X\" (emu/Oe),\"AC=1 DC=2 Locate=3\"\r\n"
      "\"a, comment\",10.5,-1E-3,1\r\n"
      ",11,,2\r\n"
      "\r\n"
      ",12,not a number\r\n";
  std::string error;
  const auto columns = DataColumns::Parse(text, "f.dat", error);
  ASSERT_TRUE(columns) << error;
  EXPECT_EQ(columns->Rows(), 3U);
  EXPECT_TRUE(columns->Has("AC X\" (emu/Oe)"));
  // Commas inside quoted cells do not split them, so "a, comment" stays one cell and Temperature
  // stays the second column.
  const std::vector<double> t = columns->Column("Temperature (K)");
  EXPECT_EQ(t, (std::vector<double>{10.5, 11, 12}));
  const std::vector<double> chi = columns->Column("AC X\" (emu/Oe)");
  ASSERT_EQ(chi.size(), 3U);
  EXPECT_EQ(chi[0], -1e-3);
  // An empty cell reads NaN.
  EXPECT_TRUE(std::isnan(chi[1]));
  // A cell that is not a number reads NaN too, rather than failing the file.
  EXPECT_TRUE(std::isnan(chi[2]));
  // A row shorter than the titles reads NaN beyond its end.
  EXPECT_TRUE(std::isnan(columns->Column("AC=1 DC=2 Locate=3")[2]));
  // A title the file lacks gives an empty vector, not a column of NaNs.
  EXPECT_TRUE(columns->Column("DC Moment (emu)").empty());
  // A doubled quote inside quotes reads as one quote, and a quote inside an unquoted cell stays as
  // it is.
  EXPECT_EQ(SplitCsvLine("\"a,b\",c,\"d\"\"e\",f\"g,h"), (std::vector<std::string>{"a,b", "c", "d\"e", "f\"g", "h"}));
}

TEST(DataColumnsTest, RefusesWhatIsNoDataFile) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"a,b\r\n1,2\r\n", "f.dat is not a data file: it has no [Data] line followed by the column titles"},
      {"[Header]\r\n[Data]\r\n", "f.dat is not a data file"},
  };
  // The first case has no [Data] line. The second has [Data] but no title line after it. Both
  // errors name the file as Parse was given it.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DataColumns::Parse(c.text, "f.dat", error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The path is expected not to exist, and Load's error must name it in full.
  const std::filesystem::path missing = std::filesystem::temp_directory_path() / "sorbex-no-such-data-file.dat";
  std::string error;
  EXPECT_FALSE(DataColumns::Load(missing.string(), error));
  EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace sorbex::sim::analysis
