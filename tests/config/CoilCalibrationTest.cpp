/*
 * Loads coil calibration files written into a temporary folder, then checks the values set in
 * TCoilCalibration, the messages the reporter recorded and the result code. The fixture writes the
 * text under the variant's file name with serial T, so messages carry that base name. Level picks
 * out the recorded status lines of one level; level 1 holds the warnings and errors these tests
 * expect. The cases cover a missing or unusable file falling back to defaults, entries that reject
 * the whole file, keys a variant does not read, section keys, values derived after loading, and
 * the trim tables read only when vantorMode is set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "TempFolder.h"
#include "config/CoilCalibration.h"
#include "config/ConfigFileNames.h"

namespace sorbex::config {
namespace {

using Statuses = std::vector<std::pair<int, std::string>>;

// Each test gets a fresh TCoilCalibration and IdealWaveforms, so a load starts from defaults
// unless the test presets a field first, as the SampleOffset case does.
class CoilLoadTest : public ::testing::Test {
 protected:
  TempFolder folder;
  RecordingReporter report;
  std::unique_ptr<TCoilCalibration> coil = std::make_unique<TCoilCalibration>();
  std::unique_ptr<config::IdealWaveforms> ideal = std::make_unique<config::IdealWaveforms>();
  // Tests that bypass Load set acSimulated or fileName here directly.
  CoilLoadInput in;

  // The vantor flag switches both the file name written and the variant the loader reads.
  int Load(const std::string& text, bool vantor = false) {
    in.vantorMode = vantor;
    in.fileName = folder.Put(vantor ? "VANTORCOIL-T.CFG" : "SORBEXCOIL-T.CFG", text);
    return LoadCoilConfiguration(in, *coil, *ideal, report);
  }
  // The status lines of a given level, in order.
  std::vector<std::string> Level(int level) const {
    std::vector<std::string> texts;
    for (const auto& [l, text] : report.statuses) {
      if (l == level) texts.push_back(text);
    }
    return texts;
  }
};

// Checks a spread of defaults: plain numbers, table sizes and one field from each PID set. Tests
// call it after a refused load to show that none of the file's own values were kept.
void ExpectDefaults(const TCoilCalibration& c) {
  EXPECT_DOUBLE_EQ(c.CoilCenter, 40.1);
  EXPECT_DOUBLE_EQ(c.CalibrationFrequency, 40);
  EXPECT_EQ(c.UserTemp, "402,405,0,1");
  EXPECT_DOUBLE_EQ(c.CoilRRR, 100);
  EXPECT_DOUBLE_EQ(c.Tc1, 0.00000149765597228469);
  EXPECT_DOUBLE_EQ(c.Tc2, -0.0000015031659164146);
  EXPECT_DOUBLE_EQ(c.Tx1, 0);
  EXPECT_EQ(c.Tc1Table.Count(), 1);
  EXPECT_EQ(c.AmplitudeCorrection.Count(), 2);
  EXPECT_DOUBLE_EQ(c.SensitivityK, 1.0 / 1210);
  EXPECT_DOUBLE_EQ(c.trimBoverI, 0.085);
  EXPECT_DOUBLE_EQ(c.MaxDriveCurrent, 200);
  EXPECT_DOUBLE_EQ(c.FastSettlePID.NearTd, 265);
  EXPECT_DOUBLE_EQ(c.NoOvershootPID.BrakeTime, 300);
}

TEST_F(CoilLoadTest, AMissingFileGivesTheDefaultsAfterItsMessage) {
  in.fileName = CoilConfigFileName(folder.Folder(), "NOPE", false);
  EXPECT_EQ(LoadCoilConfiguration(in, *coil, *ideal, report), kCoilDefaults);
  EXPECT_EQ(report.statuses, (Statuses{{0, "Loading coil configuration file: SORBEXCOIL-NOPE.CFG"},
                                       {1, "Incorrect or missing SORBEX II coil .cfg file, using default values"}}));
  EXPECT_EQ(report.errorBoxes,
            std::vector<std::string>{"Incorrect or missing SORBEX II coil .cfg file, using default values"});
  ExpectDefaults(*coil);
  // Falling back to defaults also sets UserTempIx to 25 and fills both ideal response tables with
  // 163 points; in the simulated case below, UserTempIx stays 0.
  EXPECT_EQ(coil->UserTempIx, 25);
  EXPECT_EQ(ideal->staticResponse.Count(), 163);
  EXPECT_EQ(ideal->vibratingResponse.Count(), 163);
}

TEST_F(CoilLoadTest, ASerialThatIsNotPlainReadsAsAMissingFile) {
  folder.Put("SORBEXCOIL-X.CFG", "COIL CENTER=41\n");
  // A serial with a path part yields an empty file name, so the loader treats it as missing even
  // though a file for serial X sits in the folder.
  in.fileName = CoilConfigFileName(folder.Folder(), "../x", false);
  EXPECT_EQ(LoadCoilConfiguration(in, *coil, *ideal, report), kCoilDefaults);
  EXPECT_EQ(report.errorBoxes.size(), 1u);
  ExpectDefaults(*coil);
}

TEST_F(CoilLoadTest, WithTheModuleSimulatedAMissingFileIsQuiet) {
  // With the AC module simulated, a missing file counts as loaded: only the loading line is
  // recorded and no box is shown.
  in.acSimulated = true;
  in.fileName = folder.Folder() + "SORBEXCOIL-NOPE.CFG";
  EXPECT_EQ(LoadCoilConfiguration(in, *coil, *ideal, report), kCoilLoaded);
  EXPECT_EQ(report.statuses.size(), 1u);
  EXPECT_TRUE(report.errorBoxes.empty());
  EXPECT_EQ(coil->UserTempIx, 0);
}

TEST_F(CoilLoadTest, AnInvalidLineGivesTheDefaults) {
  // One invalid line rejects the whole file, so the valid COIL CENTER=41 before it is dropped and
  // the default 40.1 stays.
  EXPECT_EQ(Load("COIL CENTER=41\nnonsense\n"), kCoilDefaults);
  EXPECT_EQ(Level(1), (std::vector<std::string>{"SORBEXCOIL-T.CFG Invalid line: nonsense",
                                                "Incorrect or missing SORBEX II coil .cfg file, using default values"}));
  EXPECT_DOUBLE_EQ(coil->CoilCenter, 40.1);
}

struct RrrCase {
  const char* line;
  const char* message;
};

class RrrTest : public CoilLoadTest, public ::testing::WithParamInterface<RrrCase> {};

TEST_P(RrrTest, AFileWithAnRrrNotAbove0IsRefused) {
  // A value of zero or below rejects the whole file. The message shows the key in capitals, with
  // blanks around '=' removed and any comment dropped: 'image rrr = -5' is reported as 'IMAGE
  // RRR=-5'.
  EXPECT_EQ(Load(std::string("COIL CENTER=41\n") + GetParam().line + "\n"), kCoilDefaults);
  EXPECT_EQ(Level(1), (std::vector<std::string>{GetParam().message,
                                                "Incorrect or missing SORBEX II coil .cfg file, using default values"}));
  ExpectDefaults(*coil);
}

INSTANTIATE_TEST_SUITE_P(Values, RrrTest,
                         ::testing::Values(RrrCase{"COIL RRR=0", "Invalid coil calibration entry: COIL RRR=0"},
                                           RrrCase{"image rrr = -5", "Invalid coil calibration entry: IMAGE RRR=-5"},
                                           RrrCase{"CHAMBER RRR=0.0 ; x", "Invalid coil calibration entry: CHAMBER RRR=0.0"},
                                           RrrCase{"IMAGE RATIO=0", "Invalid coil calibration entry: IMAGE RATIO=0"},
                                           RrrCase{"image ratio=-0.5", "Invalid coil calibration entry: IMAGE RATIO=-0.5"},
                                           RrrCase{"CENTER TO CENTER=0",
                                                   "Invalid coil calibration entry: CENTER TO CENTER=0"}));

TEST_F(CoilLoadTest, AnRrrThatDoesNotConvertKeepsItsDefault) {
  // A value that does not convert is skipped: the file is not rejected, the default 100 stays and
  // the rest of the file still loads.
  EXPECT_EQ(Load("COIL RRR=high\nCOIL CENTER=41\n"), kCoilLoaded);
  EXPECT_DOUBLE_EQ(coil->CoilRRR, 100);
  EXPECT_DOUBLE_EQ(coil->CoilCenter, 41);
}

TEST_F(CoilLoadTest, ReadsTheKeysAndThePropertiesLast) {
  // The file sets no sample offset, so this preset value must survive the load.
  coil->SampleOffset = 12.5;
  // CENTER under [PROPERTIES] overrides COIL CENTER because properties are read last. TAU_C2,
  // given as pairs, yields its value at 300, here 2e-6.
  EXPECT_EQ(Load("DEVICE NAME=Coilset\nSYSTEM CALIBRATION=1.02\nSUSCEPTIBILITY CALIBRATION=0.98\n"
                 "COIL CENTER=40.5\nCENTER TO CENTER=19.8\nTAU_C1=5e-6\nTAU_C2=10,1e-6,300,2e-6\n"
                 "[PROPERTIES]\nCENTER=41.25\n"),
            kCoilLoaded);
  EXPECT_EQ(coil->DeviceName, "Coilset");
  EXPECT_EQ(coil->DCMomentCalFactor, std::complex<double>(1.02, 0));
  EXPECT_EQ(coil->ACMomentCalFactor, std::complex<double>(0.98, 0));
  EXPECT_DOUBLE_EQ(coil->CoilCenter, 41.25);
  EXPECT_DOUBLE_EQ(coil->CoilCC, 19.8);
  EXPECT_DOUBLE_EQ(coil->SampleOffset, 12.5);
  EXPECT_DOUBLE_EQ(coil->Tc1, 5e-6);
  EXPECT_DOUBLE_EQ(coil->Tc2, 2e-6);
  // A file with no problems leaves only the loading line, with no warnings and no box.
  EXPECT_EQ(report.statuses, (Statuses{{0, "Loading coil configuration file: SORBEXCOIL-T.CFG"}}));
}

TEST_F(CoilLoadTest, SampleOffsetFromTheFileAndItsProperties) {
  Load("SAMPLE OFFSET=20\n");
  EXPECT_DOUBLE_EQ(coil->SampleOffset, 20);
  // The second load uses the same coil object; SAMPLE_OFFSET under [PROPERTIES] wins over SAMPLE
  // OFFSET=20 in the same file.
  Load("SAMPLE OFFSET=20\n[PROPERTIES]\nSAMPLE_OFFSET=21.5\n");
  EXPECT_DOUBLE_EQ(coil->SampleOffset, 21.5);
}

TEST_F(CoilLoadTest, PidSectionsFillTheirOwnSets) {
  // Keys under [FSETTLE_PID] go only to FastSettlePID and keys under [NOOSHOOT_PID] only to
  // NoOvershootPID. Short key names map to fields, for example BrkTime to BrakeTime.
  Load("[FSETTLE_PID]\nNearKp=3\nBrkTime=200\n[NOOSHOOT_PID]\nInitIntegralFactor=0.5\n");
  EXPECT_DOUBLE_EQ(coil->FastSettlePID.NearKp, 3);
  EXPECT_DOUBLE_EQ(coil->FastSettlePID.BrakeTime, 200);
  EXPECT_DOUBLE_EQ(coil->NoOvershootPID.NearKp, 4.2);
  // Only the last of the 16 values changed, to 0.5; the rest keep the set's defaults, starting
  // with NearKp 4.2.
  EXPECT_EQ(coil->NoOvershootPID.Values(),
            (std::array<double, 16>{4.2, 50, 265, 40, -20, 1, 7, 30, 10, 100, 300, 1, 30, 2.5, 1.2, 0.5}));
  EXPECT_EQ(coil->FastSettlePID.BankHandle, 0);
}

TEST_F(CoilLoadTest, MisspelledAndRepeatedKeysAreReportedOnceWithTheirLine) {
  // COIL CENTRE is misspelled, the second COIL RRR repeats a key, and CENTRE under [PROPERTIES] is
  // reported with its section prefix. The first COIL RRR=90 is the one kept.
  Load("COIL CENTRE=40\nCOIL RRR=90\nCOIL RRR=80\n[PROPERTIES]\nCENTRE=1\n");
  EXPECT_EQ(Level(1), (std::vector<std::string>{"SORBEXCOIL-T.CFG Misspelled or duplicate key in line: COIL CENTRE=40",
                                                "SORBEXCOIL-T.CFG Misspelled or duplicate key in line: COIL RRR=80",
                                                "SORBEXCOIL-T.CFG Misspelled or duplicate key in line: PROPERTIES:CENTRE=1"}));
  // All three reports are counted in one warning box.
  EXPECT_EQ(report.warningBoxes, std::vector<std::string>{"SORBEXCOIL-T.CFG has 3 errors."});
  EXPECT_DOUBLE_EQ(coil->CoilRRR, 90);
}

TEST_F(CoilLoadTest, TheStandardVariantLeavesTheVantorKeysUnread) {
  // Both keys are read only when vantorMode is set. Here they stay unread, leave their fields at 0
  // and count as two errors.
  Load("TWO POINT AC=1\nTRIM TABLE=100,1,0\n");
  EXPECT_EQ(coil->TwoPointAC, 0);
  EXPECT_EQ(coil->nTrimTables, 0);
  EXPECT_EQ(report.warningBoxes, std::vector<std::string>{"SORBEXCOIL-T.CFG has 2 errors."});
}

struct DerivedCase {
  const char* name;
  const char* text;
  std::vector<std::string> warnings;  // status lines of level 1
  void (*check)(const TCoilCalibration&);
};

class DerivedTest : public CoilLoadTest, public ::testing::WithParamInterface<DerivedCase> {};

TEST_P(DerivedTest, ChecksAndDerivedValues) {
  Load(GetParam().text);
  EXPECT_EQ(Level(1), GetParam().warnings);
  GetParam().check(*coil);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, DerivedTest,
    ::testing::Values(
        DerivedCase{"PolarityOutOfRange", "CAL COIL POLARITY=2\n", {"Invalid CAL COIL POLARITY entry (2), using 1.0"},
                    [](const TCoilCalibration& c) {
                      // An out-of-range polarity becomes 1.0 with a warning. The two mode fields
                      // follow the polarity used: 1 gives normal 0 and reversed 1, and -1 gives
                      // the opposite.
                      EXPECT_DOUBLE_EQ(c.CalCoilPolarity, 1);
                      EXPECT_EQ(c.CalCoilModeNormal, 0);
                      EXPECT_EQ(c.CalCoilModeReversed, 1);
                    }},
        DerivedCase{"ReversedPolarity", "CAL COIL POLARITY=-1\n", {},
                    [](const TCoilCalibration& c) {
                      EXPECT_EQ(c.CalCoilModeNormal, 1);
                      EXPECT_EQ(c.CalCoilModeReversed, 0);
                    }},
        DerivedCase{"Bogus", "BOGUS=1\n", {},
                    [](const TCoilCalibration& c) { EXPECT_DOUBLE_EQ(c.SimulatedStartTemperature, 2); }},
        DerivedCase{"ShrinkageOutOfRange", "SHRINKAGE COEFF=150\n", {},
                    [](const TCoilCalibration& c) { EXPECT_DOUBLE_EQ(c.Shrinkage, 0); }},
        DerivedCase{"TrimBoverIKept", "MODBOVERI=0.09\nTRIMBOVERI=0.05\n", {},
                    [](const TCoilCalibration& c) { EXPECT_DOUBLE_EQ(c.trimBoverI, 0.05); }},
        DerivedCase{"TrimBoverIFromModBoverI", "MODBOVERI=0.09\n", {},
                    [](const TCoilCalibration& c) { EXPECT_DOUBLE_EQ(c.trimBoverI, 0.09); }},
        DerivedCase{"BadAmplitudeTable",
                    "AMPLITUDE CALIBRATION=0,1,100\n",
                    {"SORBEXCOIL-T.CFG Incorrect coil amplitude calibration table: 0,1,100"},
                    [](const TCoilCalibration& c) { EXPECT_EQ(c.AmplitudeCorrection.Count(), 0); }},
        DerivedCase{"BadTauEntries",
                    "TAU_C1=1e-6,\nTAU_AMPLCORR=x\n",
                    {"Invalid coil calibration entry: Tau_C1=1e-6,", "Invalid coil calibration entry: Tau_AmplCorr=x"},
                    [](const TCoilCalibration& c) {
                      // Tau entries that fail to parse leave NotSetValue in Tc1 and Tx1 and leave
                      // the table empty. The messages use the parser's mixed-case prefix, such as
                      // Tau_C1=, not the file's spelling.
                      EXPECT_EQ(c.Tc1, NotSetValue);
                      EXPECT_EQ(c.Tx1, NotSetValue);
                      EXPECT_EQ(c.Tc1Table.Count(), 0);
                    }},
        DerivedCase{"TauCorrectionSwapsNegativePairs",
                    "TAU CORRECTION=1\nTAU_C1=2,-1e-6,300,2e-6\nTAU_C2=2,-3e-6,300,4e-6\n", {},
                    [](const TCoilCalibration& c) {
                      // With TAU CORRECTION=1 and both entries negative at the same first
                      // temperature 2, the two values are swapped and negated: Tc1 takes 3e-6 from
                      // TAU_C2's -3e-6, and Tc2 takes 1e-6 from TAU_C1's -1e-6. The points at 300
                      // are untouched, so Tc1 and Tc2 stay 2e-6 and 4e-6, and sTc1 is rewritten
                      // from the corrected table.
                      EXPECT_DOUBLE_EQ(c.Tc1Table.P(1).y, 3e-6);
                      EXPECT_DOUBLE_EQ(c.Tc2Table.P(1).y, 1e-6);
                      EXPECT_DOUBLE_EQ(c.Tc1, 2e-6);
                      EXPECT_DOUBLE_EQ(c.Tc2, 4e-6);
                      EXPECT_EQ(c.sTc1, "2,3E-6,300,2E-6");
                    }},
        DerivedCase{"TauCorrectionNeedsTheSameTemperatures",
                    "TAU CORRECTION=5\nTAU_C1=2,-1e-6,300,2e-6\nTAU_C2=3,-3e-6,300,4e-6\n", {},
                    [](const TCoilCalibration& c) {
                      // The first temperatures differ, 2 and 3, so no swap happens and sTc1 keeps
                      // the text as written.
                      EXPECT_DOUBLE_EQ(c.Tc1Table.P(1).y, -1e-6);
                      EXPECT_EQ(c.sTc1, "2,-1e-6,300,2e-6");
                    }},
        DerivedCase{"TauCorrectionOffByTheMask", "TAU CORRECTION=6\nTAU_C1=2,-1e-6\nTAU_C2=2,-3e-6\n", {},
                    [](const TCoilCalibration& c) { EXPECT_DOUBLE_EQ(c.Tc1, -1e-6); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CoilLoadTest, TheVantorVariant) {
  Load("TWO POINT AC=1\nCAL COIL SENSITIVITY=0.5\nTRIM TABLE1=100,1,170,200,1,-175\nTRIM TABLE2=1000,0.9,10\n"
       "TRIM TABLE4=1,1,1\n",
       true);
  // TRIM TABLE4 is never read, so it is reported; the two point AC warning comes before it.
  EXPECT_EQ(Level(1), (std::vector<std::string>{"Warning, two point AC measurements are enabled",
                                                "VANTORCOIL-T.CFG Misspelled or duplicate key in line: TRIM TABLE4=1,1,1"}));
  EXPECT_EQ(coil->TwoPointAC, 1);
  EXPECT_DOUBLE_EQ(coil->SensitivityK, 0);
  // This variant's defaults differ from the other variant's: MaxDriveCurrent is 40 rather than
  // 200, and modBoverI is 0.112.
  EXPECT_DOUBLE_EQ(coil->MaxDriveCurrent, 40);
  EXPECT_DOUBLE_EQ(coil->modBoverI, 0.112);
  EXPECT_EQ(coil->UserTempIx, 0);
  EXPECT_EQ(coil->nTrimTables, 2);
  // Table 1's phases, 170 and then -175, are unwrapped to 170 and 185.
  EXPECT_DOUBLE_EQ(coil->TrimPhaseTable[0].P(2).y, 185);
  // TRIM TABLE2 holds one triplet, so its ratio table has one point.
  EXPECT_EQ(coil->TrimRatioTable[1].Count(), 1);
}

struct TrimKeysCase {
  const char* name;
  const char* text;
  int tables;
  const char* warning;
};

class TrimKeysTest : public CoilLoadTest, public ::testing::WithParamInterface<TrimKeysCase> {};

TEST_P(TrimKeysTest, TrimTablesOfTheVantorVariant) {
  Load(GetParam().text, true);
  // In the Incorrect case TABLE1 is valid, yet the count is 0: one bad table discards them all.
  EXPECT_EQ(coil->nTrimTables, GetParam().tables);
  const std::vector<std::string> expected =
      *GetParam().warning == 0 ? std::vector<std::string>{} : std::vector<std::string>{GetParam().warning};
  EXPECT_EQ(Level(1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TrimKeysTest,
    ::testing::Values(
        TrimKeysCase{"Unnumbered", "TRIM TABLE=100,1,0\n", 1, ""},
        TrimKeysCase{"Missing", "DEVICE NAME=x\n", 0, "MISSING trim ratio and phase calibration table! Measurements will be inaccurate!"},
        TrimKeysCase{"Incorrect", "TRIM TABLE1=100,1,0\nTRIM TABLE2=100,1\n", 0,
                     "INCORRECT trim ratio and phase calibration table! Measurements will be inaccurate!"},
        TrimKeysCase{"IncorrectUnnumbered", "TRIM TABLE=100,-1,0\n", 0,
                     "INCORRECT trim ratio and phase calibration table! Measurements will be inaccurate!"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sorbex::config
