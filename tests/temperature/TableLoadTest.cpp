// The coil file's thermometer tables: what is refused before any write, and what reaches the module.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ThermometerFixture.h"
#include "temperature/MrTable.h"
#include "temperature/ThermometerTable.h"

namespace sorbex::temperature::test {
namespace {

// Builds a table text with n pairs after the header. The first item rises by 10 and the second
// falls by 1, so Pairs(2) is "TABLE 25,0,0,#0 10,399 20,398". At n = 256 the second item is still
// 144, so the 255 and 256 cases differ only in their count.
std::string Pairs(int n) {
  std::string text = "TABLE 25,0,0,#0";
  for (int i = 1; i <= n; ++i) text += " " + std::to_string(10 * i) + "," + std::to_string(400 - i);
  return text;
}

struct ParseCase {
  const char* what;
  std::string text;
  std::optional<std::size_t> pairs;  // nothing: refused
};

class ThermometerTableParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ThermometerTableParseTest, ReadsOrRefusesTheText) {
  const ParseCase& c = GetParam();
  const auto table = ParseThermometerTable(c.text);
  // This is an ASSERT, so when acceptance disagrees with the case the test stops before reading
  // the pair count.
  ASSERT_EQ(table.has_value(), c.pairs.has_value()) << c.what;
  if (table) {
    EXPECT_EQ(table->pairs.size(), *c.pairs) << c.what;
  }
}

// Two pairs with one odd item left over are accepted, but one pair with one left over is refused.
// Blanks, tabs, CR LF and lower case are accepted, and 255 pairs is the most accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThermometerTableParseTest,
    ::testing::Values(ParseCase{"the example", "TABLE 25,0,0,#0 52.8,400,68.1,300,95.6,200", 3},
                      ParseCase{"lower case", "table 25,1,2,#0 52.8,400,68.1,300", 2},
                      ParseCase{"eight items", "TABLE 25,0,0,#0 52.8,400,68.1", std::nullopt},
                      ParseCase{"not a table", "TBL 25,0,0,#0 52.8,400,68.1,300,95.6,200", std::nullopt},
                      ParseCase{"runs of blanks and tabs", "TABLE   25,0,0,#0 \t 52.8 ,\t400,  68.1,   300", 2},
                      ParseCase{"line breaks", "TABLE 25,0,0,#0\r\n52.8,400\r\n68.1,300", 2},
                      ParseCase{"an odd item left over", "TABLE 25,0,0,#0 52.8,400,68.1,300,95.6", 2},
                      ParseCase{"unreadable number", "TABLE 25,0,0,#0 52.8,400,6x8.1,300", std::nullopt},
                      ParseCase{"unreadable header", "TABLE 25,a,0,#0 52.8,400,68.1,300", std::nullopt},
                      ParseCase{"not a number", "TABLE 25,0,0,#0 52.8,400,NAN,300", std::nullopt},
                      ParseCase{"255 pairs", Pairs(255), 255},
                      ParseCase{"256 pairs", Pairs(256), std::nullopt}),
    [](const auto& c) { return CaseName(c.param.what); });

class TableLoadTest : public ThermometerFixture {};

TEST_F(TableLoadTest, TheCalibrationReachesTheModuleWhichThenReadsTheTruth) {
  Bring();
  // Loads the example coil file's thermometer calibration, tagged with its serial number, through
  // the module driver.
  ASSERT_EQ(LoadThermometerTable(*module_, module_->Coil().ThermCal, module_->Coil().SerialNumber), 0);
  EXPECT_EQ(Object(0x6800, 6), 11u);
  // The bridge and the table are enabled only after the load, as the start does.
  ASSERT_EQ(module_->SetBridgeState(4), 0);
  ASSERT_EQ(module_->SetTableState(1), 0);
  for (const double kelvin : {300.0, 77.0, 4.2, 15.0}) {
    truth_->kelvin = kelvin;
    // 200 ms of clock lets the emulator produce a reading at the new truth before it is read.
    Advance(200);
    double read = 0;
    ASSERT_EQ(module_->ReadThermometer(read), 0);
    // The tolerance is relative, 1e-4 of the truth: 0.03 K at 300 K and 0.00042 K at 4.2 K.
    EXPECT_NEAR(read, kelvin, kelvin * 1e-4) << kelvin;
  }
}

TEST_F(TableLoadTest, TheMagnetoresistanceTableTakesTheFieldsErrorOut) {
  Bring();
  double field = 50000;
  // The lambda reads field by reference, so the emulator's field follows the variable. Here it
  // stays at 50000.
  emulator_->SetFieldSource([&field] { return field; });
  ASSERT_EQ(LoadThermometerTable(*module_, module_->Coil().ThermCal, module_->Coil().SerialNumber), 0);
  ASSERT_EQ(module_->SetBridgeState(4), 0);
  ASSERT_EQ(module_->SetTableState(1), 0);
  truth_->kelvin = 10;
  Advance(200);
  double uncorrected = 0;
  ASSERT_EQ(module_->ReadThermometer(uncorrected), 0);
  // The resistance rises in field, so an uncorrected reading is too cold.
  EXPECT_LT(uncorrected, 9.9);
  // The MR table is loaded only after the uncorrected reading, so the same 10 K truth is read both
  // without and with the correction.
  ASSERT_EQ(LoadMRTable(*module_, module_->Coil().MRCal, module_->Coil().SerialNumber), 0);
  ASSERT_EQ(module_->SetMrTableState(1), 0);
  Advance(200);
  double corrected = 0;
  ASSERT_EQ(module_->ReadThermometer(corrected), 0);
  // The corrected reading comes within 1 mK of the 10 K truth.
  EXPECT_NEAR(corrected, 10, 1e-3);
}

struct MrCase {
  const char* what;
  std::string text;
};

class MrTableRefusalTest : public ThermometerFixture, public ::testing::WithParamInterface<MrCase> {};

TEST_P(MrTableRefusalTest, AnUnreadableTableIsRefusedWithoutAnException) {
  Bring();
  int result = 0;
  // Each refusal has to come back as -1 rather than as an exception escaping the loader.
  EXPECT_NO_THROW(result = LoadMRTable(*module_, GetParam().text, "VC1101"));
  EXPECT_EQ(result, -1) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MrTableRefusalTest,
    ::testing::Values(MrCase{"empty", ""}, MrCase{"not a table command", "TABLE 25,0,0,#0 1,2,3,4,5,6"},
                      MrCase{"items missing", "$TABLE2D 2 1 2"},
                      MrCase{"not numbers", "$TABLE2D 2 1 2 0 0 0 0 3 3 #0 a b c d e f g h i j k l m n o"},
                      MrCase{"a math code that is not a number",
                             "$TABLE2D 2 1 2 X 0 0 0 3 3 #0 2 10 300 0 50000 90000 0 0.012 0.031 0 0.006 0.015 0 "
                             "0.0004 0.001"}),
    [](const auto& c) { return CaseName(c.param.what); });

TEST_F(TableLoadTest, AWriteThatFailsEndsTheLoad) {
  Bring();
  // The module refuses the pairs' values and the correction's cells.
  emulator_->InjectAbort(0x6801, 3, 0x08000020);
  emulator_->InjectAbort(0x6803, 3, 0x08000020);
  // The thermometer loader reports the refused write as 1, while the MR loader reports -1.
  EXPECT_EQ(LoadThermometerTable(*module_, module_->Coil().ThermCal, "VC1101"), 1);
  EXPECT_EQ(LoadMRTable(*module_, module_->Coil().MRCal, "VC1101"), -1);
  // Removes the injected aborts, so the emulator answers normally again.
  emulator_->ClearInjectedFaults();
}

}  // namespace
}  // namespace sorbex::temperature::test
