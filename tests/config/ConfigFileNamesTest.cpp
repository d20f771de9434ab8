/*
 * Checks which serials IsSafeSerial accepts, and that each file-name builder returns an empty name
 * for any refused serial. The accepted serials shown hold letters, digits, '-', '_' and single
 * dots. Two dots in a row, path separators, blanks, ';' and bytes above 127 are refused, while an
 * empty serial is accepted.
 */
#include <gtest/gtest.h>

#include "config/ConfigFileNames.h"

namespace sorbex::config {
namespace {

struct SerialCase {
  const char* serial;
  bool safe;
};

class SerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialTest, OnlyPlainNamesStayInTheCalibrationFolder) {
  const SerialCase& c = GetParam();
  EXPECT_EQ(IsSafeSerial(c.serial), c.safe);
  const std::string coil = CoilConfigFileName("/c/", c.serial, false);
  // A name is the folder, a prefix, the serial and .CFG; an empty serial leaves nothing between
  // the dash and the extension.
  EXPECT_EQ(coil, c.safe ? "/c/SORBEXCOIL-" + std::string(c.serial) + ".CFG" : "");
  EXPECT_EQ(MotorConfigFileName("/c/", c.serial).empty(), !c.safe);
  EXPECT_EQ(OvenConfigFileName("/c/", c.serial).empty(), !c.safe);
}

INSTANTIATE_TEST_SUITE_P(Serials, SerialTest,
                         ::testing::Values(SerialCase{"123", true}, SerialCase{"AB-12_x.3", true}, SerialCase{"", true},
                                           SerialCase{"..", false}, SerialCase{"a..b", false},
                                           SerialCase{"../x", false}, SerialCase{"a/b", false},
                                           SerialCase{"a\\b", false}, SerialCase{"a b", false},
                                           SerialCase{"a;b", false}, SerialCase{"\xC3\xA9", false}));

TEST(ConfigFileNamesTest, NamesFollowTheVariant) {
  // The last argument selects the variant's coil prefix; the heater stick name takes no serial.
  EXPECT_EQ(CoilConfigFileName("/o/Calibration/", "7", true), "/o/Calibration/VANTORCOIL-7.CFG");
  EXPECT_EQ(MotorConfigFileName("/o/Calibration/", "M1"), "/o/Calibration/MOTOR-M1.CFG");
  EXPECT_EQ(OvenConfigFileName("/o/Calibration/", "O1"), "/o/Calibration/OVEN-O1.CFG");
  EXPECT_EQ(HeaterStickConfigFileName("/o/Calibration/"), "/o/Calibration/HEATERSTICK.CFG");
}

}  // namespace
}  // namespace sorbex::config
