/*
 * Tests how module calibrations are built from two layers: a list uploaded from the module, parsed
 * here from text named SROM, and a calibration file written into a temporary folder. For the
 * motor, oven, heater stick and SORBEX coil loads, it checks which layer wins for each key and
 * which keys each layer may set. It also checks the defaults when neither layer sets a key, the
 * status lines and error boxes, and the return value: 0 for a clean load, 1 when a file or the
 * module list is wrong. A simulated motor or heater stick load reads no file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "TempFolder.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileNames.h"
#include "config/MotorCalibration.h"
#include "config/OvenCalibration.h"
#include "config/SorbexCalibration.h"

namespace sorbex::config {
namespace {

using Statuses = std::vector<std::pair<int, std::string>>;

// Parses text as the module's uploaded list, named SROM, and drops any parser messages.
ConfigList Uploaded(const char* text) {
  RecordingReporter quiet;
  ConfigList list;
  ParseConfigText(text, "SROM", list, quiet);
  return list;
}

// One motor key case. The name becomes the test name, uploaded and file are the texts of the two
// layers, and field picks the member to check.
struct LayerCase {
  const char* name;
  const char* uploaded;
  const char* file;
  double (*field)(const TMotorCalibration&);
  double expected;
};

class MotorLayerTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(MotorLayerTest, ValidFileValuesOverrideTheModuleList) {
  const LayerCase& c = GetParam();
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded = Uploaded(c.uploaded);
  TMotorCalibration motor;
  // Every case writes its file as MOTOR-1.CFG and expects the load to return 0.
  EXPECT_EQ(LoadMotorConfiguration(uploaded, {folder.Put("MOTOR-1.CFG", c.file), false}, motor, report), 0);
  EXPECT_DOUBLE_EQ(c.field(motor), c.expected);
}

// A valid file value beats the list (42 over 41), but an invalid one keeps the list's 41, and 40
// is the default. LIMITS:Z_MAX comes only from the list, so the file's 70 is ignored. The file's
// LIMITS:MAX_AMPL beats the list's AMPLSERVO:MAXAMPL. FREQ_MIN from the file also sets
// MinFrequencyHead, while FREQ_MAX from the list leaves MaxFrequencyHead at 93.749. FREQ_RES is
// read only from the file, so the list's 9 leaves the default 5.
INSTANTIATE_TEST_SUITE_P(
    Keys, MotorLayerTest,
    ::testing::Values(
        LayerCase{"FileOverList", "[CALIBRATION]\nCALIB_FREQ=41\n", "[CALIBRATION]\nCALIB_FREQ=42\n",
                  [](const TMotorCalibration& m) { return m.CalibrationFrequency; }, 42},
        LayerCase{"InvalidFileValueKeepsTheList", "[CALIBRATION]\nCALIB_FREQ=41\n", "[CALIBRATION]\nCALIB_FREQ=abc\n",
                  [](const TMotorCalibration& m) { return m.CalibrationFrequency; }, 41},
        LayerCase{"DefaultWhenNeitherHasIt", "[HEADER]\nSERIAL_NUMBER=1\n", "",
                  [](const TMotorCalibration& m) { return m.CalibrationFrequency; }, 40},
        LayerCase{"ListOnlyKeyIgnoresTheFile", "[LIMITS]\nZ_MAX=60\n", "[LIMITS]\nZ_MAX=70\n",
                  [](const TMotorCalibration& m) { return m.MaxPosition; }, 60},
        LayerCase{"MaxAmplFromTheFile", "[AMPLSERVO]\nMAXAMPL=4\n", "[LIMITS]\nMAX_AMPL=3\n",
                  [](const TMotorCalibration& m) { return m.MaxAmplitude; }, 3},
        LayerCase{"MaxAmplFromTheList", "[AMPLSERVO]\nMAXAMPL=4\n", "",
                  [](const TMotorCalibration& m) { return m.MaxAmplitude; }, 4},
        LayerCase{"FileFrequencySetsTheHead", "[LIMITS]\nFREQ_MIN=2\n", "[LIMITS]\nFREQ_MIN=3\n",
                  [](const TMotorCalibration& m) { return m.MinFrequencyHead; }, 3},
        LayerCase{"ListFrequencyLeavesTheHead", "[LIMITS]\nFREQ_MAX=80\n", "",
                  [](const TMotorCalibration& m) { return m.MaxFrequencyHead; }, 93.749},
        LayerCase{"FileOnlyWithDefault", "[CALIBRATION]\nFREQ_RES=9\n", "",
                  [](const TMotorCalibration& m) { return m.Resonance; }, 5},
        LayerCase{"FileOnlyFromTheFile", "", "[PROPERTIES]\nMASS_MAG=9000\n",
                  [](const TMotorCalibration& m) { return m.MassMagnet; }, 9000},
        LayerCase{"MeasureFrequencyKeptWithoutTheKey", "", "",
                  [](const TMotorCalibration& m) { return m.MeasureFrequency; }, 40},
        LayerCase{"MeasureCurrentFromTheFile", "", "[DEFAULTS]\nCURRENT_DEF=2.5\n",
                  [](const TMotorCalibration& m) { return m.MeasureCurrentLimit; }, 2.5},
        LayerCase{"MinAmplitudeIsZero", "", "", [](const TMotorCalibration& m) { return m.MinAmplitude; }, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Z_MAX may come only from the list, so finding it in the file is reported at level 1 as
// misspelled or duplicate, after the file's name. The serial M7 still comes from the list.
TEST(MotorLoadTest, ListOnlyKeysInTheFileAreReported) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded = Uploaded("[HEADER]\nSERIAL_NUMBER=M7\n");
  TMotorCalibration motor;
  LoadMotorConfiguration(uploaded, {folder.Put("MOTOR-M7.CFG", "[LIMITS]\nZ_MAX=70\n"), false}, motor, report);
  EXPECT_EQ(report.statuses, (Statuses{{1, "MOTOR-M7.CFG Misspelled or duplicate key in line: LIMITS:Z_MAX=70"}}));
  EXPECT_EQ(motor.SerialNumber, "M7");
}

// An invalid line makes the file incorrect, and an empty module list counts as missing SROM data.
// The load returns 1 and gives three statuses. The third error box is worded differently from its
// status.
TEST(MotorLoadTest, AnInvalidLineAndAnEmptyModuleList) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded;
  TMotorCalibration motor;
  EXPECT_EQ(LoadMotorConfiguration(uploaded, {folder.Put("MOTOR-1.CFG", "[SCAN]\nRANGE=40\nbad\n"), false}, motor,
                                   report),
            1);
  EXPECT_EQ(report.statuses, (Statuses{{1, "MOTOR-1.CFG Invalid line: bad"},
                                       {1, "Incorrect MOTOR CFG file"},
                                       {1, "Incorrect or missing MOTOR Module SROM data"}}));
  EXPECT_EQ(report.errorBoxes, (std::vector<std::string>{"MOTOR-1.CFG Invalid line: bad", "Incorrect MOTOR CFG file",
                                                         "Motor SROM data is missing. This may affect measurements."}));
  // Valid lines before the bad one are still applied, so RANGE=40 took effect.
  EXPECT_DOUBLE_EQ(motor.ScanRange, 40);
}

// No frequency lies in an empty range: the pair is refused and the module's own limits stay.
TEST(MotorLoadTest, AFrequencyRangeThatIsEmptyIsRefused) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded = Uploaded("[LIMITS]\nFREQ_MIN=2\nFREQ_MAX=80\n");
  TMotorCalibration motor;
  EXPECT_EQ(LoadMotorConfiguration(uploaded, {folder.Put("MOTOR-M7.CFG", "[LIMITS]\nFREQ_MIN=90\nFREQ_MAX=50\n"), false},
                                   motor, report),
            1);
  EXPECT_EQ(report.statuses,
            (Statuses{{1, "MOTOR-M7.CFG Invalid entry: LIMITS:FREQ_MIN=90 is above LIMITS:FREQ_MAX=50, using the defaults "
                          "for both"}}));
  // Both limits keep the list's 2 and 80. The heads stay at the values of a default-built
  // calibration, just as list frequencies leave them alone in the layer cases.
  EXPECT_DOUBLE_EQ(motor.MinFrequency, 2);
  EXPECT_DOUBLE_EQ(motor.MaxFrequency, 80);
  EXPECT_DOUBLE_EQ(motor.MinFrequencyHead, TMotorCalibration{}.MinFrequencyHead);
  EXPECT_DOUBLE_EQ(motor.MaxFrequencyHead, TMotorCalibration{}.MaxFrequencyHead);
}

TEST(MotorLoadTest, ASimulatedMotorReadsNoFile) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded;
  TMotorCalibration motor;
  // Simulated: the file and its bad line are not read, nothing is reported, the empty list raises
  // no SROM complaint, and ScanRange keeps its default 45.
  EXPECT_EQ(LoadMotorConfiguration(uploaded, {folder.Put("MOTOR-1.CFG", "[SCAN]\nRANGE=40\nbad\n"), true}, motor,
                                   report),
            0);
  EXPECT_TRUE(report.statuses.empty());
  EXPECT_DOUBLE_EQ(motor.ScanRange, 45);
}

TEST(MotorLoadTest, ARefusedSerialLeavesTheModuleValues) {
  TempFolder folder;
  RecordingReporter report;
  folder.Put("MOTOR-X.CFG", "[SCAN]\nRANGE=40\n");
  ConfigList uploaded = Uploaded("[SCAN]\nRANGE=44\n");
  TMotorCalibration motor;
  // The serial ../X is refused, so MOTOR-X.CFG in the folder is not read. Nothing is reported, and
  // the list's RANGE=44 stands.
  EXPECT_EQ(LoadMotorConfiguration(uploaded, {MotorConfigFileName(folder.Folder(), "../X"), false}, motor, report), 0);
  EXPECT_TRUE(report.statuses.empty());
  EXPECT_DOUBLE_EQ(motor.ScanRange, 44);
}

TEST(OvenLoadTest, FileOverListAndItsMessages) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded = Uploaded("[HEADER]\nDEVICE_NAME=Oven\nSERIAL_NUMBER=O1\n[CALIBRATION]\nCALIB_FREQ=41\n");
  TOvenCalibration oven;
  const std::string file = folder.Put("OVEN-O1.CFG", "[HEADER]\nSERIAL_NUMBER=O2\n[CALIBRATION]\nCALIB_FREQ=x\n");
  // The file's serial O2 beats the list's O1. Its invalid CALIB_FREQ=x keeps the list's 41, and
  // the failed conversion is not reported.
  EXPECT_EQ(LoadOvenConfiguration(uploaded, {file, false}, oven, report), 0);
  EXPECT_EQ(oven.DeviceName, "Oven");
  EXPECT_EQ(oven.SerialNumber, "O2");
  EXPECT_DOUBLE_EQ(oven.CalibrationFrequency, 41);
  EXPECT_TRUE(report.statuses.empty());

  folder.Put("OVEN-O1.CFG", "[HEADER]\nSERIAL_NUMBER=O2\noops\n");
  // After the same path is rewritten with an invalid line, the load returns 1. The module list is
  // not empty, so no SROM complaint is added.
  EXPECT_EQ(LoadOvenConfiguration(uploaded, {file, false}, oven, report), 1);
  EXPECT_EQ(report.statuses, (Statuses{{1, "OVEN-O1.CFG Invalid line: oops"}, {1, "Incorrect OVEN CFG file"}}));
  EXPECT_EQ(report.errorBoxes.back(), "Incorrect OVEN CFG file");
}

TEST(HeaterStickLoadTest, ValuesDefaultsAndAnInvalidLine) {
  TempFolder folder;
  RecordingReporter report;
  THeaterStick stick;
  // Heater stick keys have no section. HEATER CENTRE is misspelled, so it is reported and
  // HeaterCenter keeps its default 35.7.
  const std::string file = folder.Put("HEATERSTICK.CFG", "HEATER BOTTOM=20\nHEATER CENTRE=30\n");
  EXPECT_EQ(LoadHeaterStickConfiguration({file, false}, stick, report), 0);
  EXPECT_DOUBLE_EQ(stick.HeaterBottom, 20);
  EXPECT_DOUBLE_EQ(stick.HeaterCenter, 35.7);
  EXPECT_EQ(report.statuses,
            (Statuses{{1, "HEATERSTICK.CFG Misspelled or duplicate key in line: HEATER CENTRE=30"}}));

  RecordingReporter second;
  folder.Put("HEATERSTICK.CFG", "HEATER TOP=50\nwhat\n");
  EXPECT_EQ(LoadHeaterStickConfiguration({file, false}, stick, second), 1);
  // Unlike the motor and oven loads, the incorrect-file status here is at level 0 and gets no
  // error box. Only the invalid line gets a box.
  EXPECT_EQ(second.statuses,
            (Statuses{{1, "HEATERSTICK.CFG Invalid line: what"}, {0, "Incorrect Heater Stick CFG File"}}));
  EXPECT_EQ(second.errorBoxes, std::vector<std::string>{"HEATERSTICK.CFG Invalid line: what"});
  EXPECT_DOUBLE_EQ(stick.HeaterTop, 50);

  RecordingReporter simulated;
  // A simulated load reads nothing and sets HeaterTop back from 50 to its default 48.6.
  EXPECT_EQ(LoadHeaterStickConfiguration({file, true}, stick, simulated), 0);
  EXPECT_DOUBLE_EQ(stick.HeaterTop, 48.6);
  EXPECT_TRUE(simulated.statuses.empty());
}

// A module list with the three channel-1 gain sections, the current drive section and the system
// calibrations. MinFrequency=bad does not convert.
constexpr const char* kFullList =
    "[HEADER]\nDEVICE_NAME=Ostrel SORBEX II Module\nPART_NUMBER=4096-400\nSERIAL_NUMBER=S9\n"
    "[Ch1Gain1Cal]\nDCGain=1\nFreq3dB=1e5\nQFact=0.7\n[Ch1Gain10Cal]\nDCGain=10\nFreq3dB=9e4\nQFact=0.7\n"
    "[Ch1Gain100Cal]\nDCGain=100\nFreq3dB=8e4\nQFact=0.7\n[CurrentDriveCal]\nDCGain=0.2\nFreq3dB=2e4\n"
    "[CALIBRATION]\nSYS_GAIN=1.01\nSYSTEM_ROLL=2e7\nMIN_ADC_SIGNAL=2e-8\n"
    "[Calibration]\nMaxAmplitude=12\nMinFrequency=bad\n";

TEST(SorbexCalibrationTest, TheModuleListFillsTheCalibration) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded = Uploaded(kFullList);
  TSorbexCalibration cal;
  TMotorCalibration motor;
  motor.MeasureFrequency = 25;
  cal.maxAmplitude = 15;
  cal.minFrequency = 10;
  SorbexCalibrationInput in{false, folder.Put("SORBEXCOIL-1.CFG", "A=1\n"), &motor};
  EXPECT_EQ(LoadSorbexCalibration(uploaded, in, cal, report), 0);
  // ReadCalibrationItems takes MaxAmplitude=12 from the list, replacing the preset 15. The bad
  // MinFrequency keeps the preset 10.
  ReadCalibrationItems(uploaded, cal);
  EXPECT_TRUE(report.statuses.empty());
  EXPECT_TRUE(report.errorBoxes.empty());
  EXPECT_EQ(cal.SerialNumber, "S9");
  EXPECT_DOUBLE_EQ(cal.SystemGain, 1.01);
  EXPECT_DOUBLE_EQ(cal.SystemRoll, 2e7);
  // The list has no channel-2 roll, so that value is 0. RerangeTimeout 5000 and DefaultFrequency
  // 40 come from defaults, and the motor's preset MeasureFrequency 25 becomes the same 40.
  EXPECT_DOUBLE_EQ(cal.SystemRoll_ch2, 0);
  EXPECT_DOUBLE_EQ(cal.MinSignalAmplitude, 2e-8);
  EXPECT_EQ(cal.RerangeTimeout, 5000);
  EXPECT_DOUBLE_EQ(cal.DefaultFrequency, 40);
  EXPECT_DOUBLE_EQ(motor.MeasureFrequency, 40);
  EXPECT_DOUBLE_EQ(cal.maxAmplitude, 12);
  EXPECT_DOUBLE_EQ(cal.minFrequency, 10);
}

TEST(SorbexCalibrationTest, MissingCalibrationsAndAnIncorrectCoilFile) {
  TempFolder folder;
  RecordingReporter report;
  ConfigList uploaded;
  TSorbexCalibration cal;
  SorbexCalibrationInput in{false, folder.Put("SORBEXCOIL-1.CFG", "junk\n"), nullptr};
  EXPECT_EQ(LoadSorbexCalibration(uploaded, in, cal, report), 1);
  EXPECT_EQ(report.statuses, (Statuses{{1, "SORBEXCOIL-1.CFG Invalid line: junk"}, {1, "Incorrect SORBEX COIL CFG file"}}));
  // The missing-calibrations box appears twice, once before and once after the coil file's boxes.
  // The second one contains a line break.
  EXPECT_EQ(report.errorBoxes,
            (std::vector<std::string>{
                "SORBEX module calibrations are missing from the SROM. Measured moments will be inaccurate.",
                "SORBEXCOIL-1.CFG Invalid line: junk", "Incorrect SORBEX COIL CFG file",
                "SORBEX module calibrations are missing from the SROM.\r\nMeasured moments will be inaccurate."}));
  EXPECT_DOUBLE_EQ(cal.SystemRoll, 1e8);

  RecordingReporter partial;
  ConfigList some = Uploaded("[Ch1Gain1Cal]\nDCGain=1\nFreq3dB=1e5\nQFact=x\n");
  // One gain section with an invalid QFact, no coil file name and no motor: the load still returns
  // 0, but one box says the calibrations are missing.
  EXPECT_EQ(LoadSorbexCalibration(some, {false, "", nullptr}, cal, partial), 0);
  EXPECT_EQ(partial.errorBoxes, std::vector<std::string>{
                                    "SORBEX module calibrations are missing from the SROM.\r\nMeasured moments will be inaccurate."});

  RecordingReporter simulated;
  // Simulated: the coil file is still read and its invalid line gets a box, but no
  // missing-calibrations box appears and the load returns 0.
  EXPECT_EQ(LoadSorbexCalibration(uploaded, {true, in.coilFileName, nullptr}, cal, simulated), 0);
  EXPECT_EQ(simulated.errorBoxes, std::vector<std::string>{"SORBEXCOIL-1.CFG Invalid line: junk"});
}

}  // namespace
}  // namespace sorbex::config
