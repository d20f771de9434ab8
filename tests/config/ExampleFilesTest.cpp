// The virtual instrument's configuration files load clean and agree with each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RecordingReporter.h"
#include "config/CoilCalibration.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileNames.h"
#include "config/ConfigLookupLog.h"
#include "config/MotorCalibration.h"
#include "config/OvenCalibration.h"
#include "tables/CommaText.h"
#include "tables/Table2d.h"

namespace sorbex::config {
namespace {

// Calibration folder inside the example directory that the build supplies as SORBEX_EXAMPLES_DIR.
const std::string kCalibration = std::string(SORBEX_EXAMPLES_DIR) + "/Calibration/";

struct Serials {
  std::string coil;
  std::string motor;
  std::string oven;
};

// Reads the coil, motor and oven serial numbers from the example settings file. A missing key
// leaves its serial empty. A parse failure fails the test but still returns whatever was read.
Serials SettingsSerials() {
  RecordingReporter report;
  ConfigList list;
  EXPECT_EQ(ParseConfigFile(std::string(SORBEX_EXAMPLES_DIR) + "/System/sorbexII.ini", list, report), kParseOk);
  Serials s;
  GetConfigString(list, "COIL SERIAL", s.coil, "");
  GetConfigString(list, "MOTOR SERIAL", s.motor, "");
  GetConfigString(list, "OVEN SERIAL", s.oven, "");
  return s;
}

TEST(ExampleFilesTest, TheCoilFileLoadsCleanAndItsTablesParse) {
  const Serials serials = SettingsSerials();
  RecordingReporter report;
  auto coil = std::make_unique<TCoilCalibration>();
  auto ideal = std::make_unique<config::IdealWaveforms>();
  CoilLoadInput in;
  in.fileName = CoilConfigFileName(kCalibration, serials.coil, false);
  EXPECT_EQ(LoadCoilConfiguration(in, *coil, *ideal, report), kCoilLoaded);
  EXPECT_EQ(report.statuses.size(), 1u);  // the loading line only
  EXPECT_TRUE(report.errorBoxes.empty());
  EXPECT_TRUE(report.warningBoxes.empty());
  EXPECT_EQ(coil->SerialNumber, serials.coil);
  // ThermCal must be a table command: it starts with TABLE and splits into more than eight comma
  // fields.
  EXPECT_GT(tables::SplitCommaText(coil->ThermCal).size(), 8u);
  EXPECT_EQ(coil->ThermCal.rfind("TABLE", 0), 0u);
  tables::TTable2d mr;
  // MRCal must load as a 2-D table that holds three T values.
  EXPECT_GE(mr.LoadFromKelvraCommand(coil->MRCal), 0);
  EXPECT_EQ(mr.TCount(), 3);
  EXPECT_GT(coil->CoilRRR, 0);
  EXPECT_NE(coil->Tc1, NotSetValue);
  EXPECT_NE(coil->Tc2, NotSetValue);
}

TEST(ExampleFilesTest, TheModuleFilesLoadCleanAndMatchTheSettings) {
  const Serials serials = SettingsSerials();
  RecordingReporter report;
  ConfigList uploaded;
  // The module's own serial is replaced by the one in the calibration file, and that one must
  // match the settings file.
  uploaded.Add("HEADER:SERIAL_NUMBER", "from the module");
  TMotorCalibration motor;
  EXPECT_EQ(LoadMotorConfiguration(uploaded, {MotorConfigFileName(kCalibration, serials.motor), false}, motor, report),
            0);
  EXPECT_EQ(motor.SerialNumber, serials.motor);
  TOvenCalibration oven;
  EXPECT_EQ(LoadOvenConfiguration(uploaded, {OvenConfigFileName(kCalibration, serials.oven), false}, oven, report), 0);
  EXPECT_EQ(oven.SerialNumber, serials.oven);
  THeaterStick stick;
  EXPECT_EQ(LoadHeaterStickConfiguration({HeaterStickConfigFileName(kCalibration), false}, stick, report), 0);
  // The heater file must give the bottom, centre and top heights in rising order.
  EXPECT_LT(stick.HeaterBottom, stick.HeaterCenter);
  EXPECT_LT(stick.HeaterCenter, stick.HeaterTop);
  EXPECT_TRUE(report.statuses.empty());
  EXPECT_TRUE(report.errorBoxes.empty());
  EXPECT_TRUE(report.warningBoxes.empty());
}

// While a ConfigLookupRecorder exists, it records every reader call in order. Each entry holds the
// raw text found (absent if the key is missing), whether that text was taken, the resulting value
// as text, and the list that was searched.
TEST(ConfigLookupRecorderTest, RecordsWhatEachReaderTookOrKept) {
  RecordingReporter report;
  ConfigList list;
  ParseConfigText("A=12\nB=abc\nC=\n", "t.cfg", list, report);
  int a = 0;
  double b = 0;
  std::string c;
  double d = 7;
  {
    ConfigLookupRecorder recorder;
    GetConfigInteger(list, "a", a, 1);
    GetConfigFloat(list, "B", b, 2.5);
    GetConfigString(list, "C", c, "dflt");
    OverrideConfigFloat(list, "D", d);
    const auto& l = recorder.Lookups();
    // Expected entries: a reads 12 from A. B's abc is not taken, so the default 2.5 stands. C's
    // empty text gives dflt. D is missing, and an override has no default.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_TRUE(l[0].taken);
    EXPECT_EQ(l[0].result, "12");
    EXPECT_FALSE(l[1].taken);
    EXPECT_EQ(l[1].text, "abc");
    EXPECT_EQ(l[1].result, "2.5");
    EXPECT_EQ(l[2].text, "");
    EXPECT_EQ(l[2].result, "dflt");
    EXPECT_FALSE(l[3].text.has_value());
    EXPECT_FALSE(l[3].hasDefault);
    EXPECT_EQ(l[3].list, &list);
  }
  // The destroyed recorder's entries do not carry over, so a new recorder sees only the lookup
  // made after it.
  ConfigLookupRecorder after;
  GetConfigInteger(list, "a", a, 1);
  EXPECT_EQ(after.Lookups().size(), 1u);
}

}  // namespace
}  // namespace sorbex::config
