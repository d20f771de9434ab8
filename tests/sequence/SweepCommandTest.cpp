// The field and temperature sweep commands: the set points of the worked loop, the counts and their
// cuts, lines that read back to equal commands, the lines refused at the parse, and copies that keep
// the run choice and the lists.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "sequence/SweepCommandClasses.h"
#include "sequence/THysteresisFieldCmd.h"
#include "sequence/THysteresisTemprCmd.h"

namespace sorbex::sequence {
namespace {

CommandDefaults SweepTestDefaults() {
  CommandDefaults d;
  d.deltaTime = 30;  // the settings' re-centring limits, which a line's A/C token replaces
  return d;
}

// The case's description as a test name.
template <typename Case>
std::string SweepCaseName(const ::testing::TestParamInfo<Case>& param) {
  // gtest parameter names may hold only letters, digits and '_', so every other character becomes
  // '_', e.g. "rate zero" becomes "rate_zero".
  std::string name = param.param.what;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

FieldSweepRecord FieldDefaults() { return FieldSweepRecord::Defaults(SweepTestDefaults()); }

// The defaults give 61 points over 25 list places, with the middle place at 13. Point 1 is at 0,
// point 13 at the first turn 5000 (12 steps), point 37 at -5000 (24 more) and point 61 back at
// 5000 (24 more).
TEST(FieldSweep, TheDefaultLoopHasSixtyOnePointsFromTheMiddleRoundTheLoop) {
  FieldSweepRecord r = FieldDefaults();
  EXPECT_EQ(r.GetNumFields(), 61);
  EXPECT_EQ(r.sweep.HysQuadCount, 25);
  EXPECT_DOUBLE_EQ(r.sweep.fHysHoIx, 13);
  EXPECT_EQ(r.sweep.HysEndFieldN, 4);
  EXPECT_EQ(std::vector<double>(r.sweep.HysEndFields.begin(), r.sweep.HysEndFields.begin() + 4),
            (std::vector<double>{0, 5000, -5000, 5000}));
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(1, 61), 0);
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(13, 61), 5000);
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(37, 61), -5000);
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(61, 61), 5000);
  // Every point lies on the list and steps by one list place.
  for (int i = 2; i <= 61; ++i) {
    // `GetIxFromField` maps a field back to its list place. Neighbouring points must be exactly
    // one place apart, so no point skips or repeats a place.
    const double step = r.GetIxFromField(r.GetFieldFromIx(i, 61)) - r.GetIxFromField(r.GetFieldFromIx(i - 1, 61));
    EXPECT_NEAR(std::abs(step), 1, 1e-9) << "point " << i;
  }
}

// For every law 1 to 5, a count of 3 gives six points: 0, then the middle field 0 between each
// pair of turns.
TEST(FieldSweep, ThreePointsPutTheMiddleFieldBetweenTheTurnsWhateverTheLaw) {
  for (int law = 1; law <= 5; ++law) {
    FieldSweepRecord r = FieldDefaults();
    r.dc.run.MeasureType = law;
    r.sweep.FieldCount = 3;
    const int n = r.GetNumFields();
    std::vector<double> points;
    for (int i = 1; i <= n; ++i) points.push_back(r.GetFieldFromIx(i, n));
    EXPECT_EQ(points, (std::vector<double>{0, 5000, 0, -5000, 0, 5000})) << "law " << law;
  }
}

// `quadCount`, `keepRatio` and `cut` are what `GetNumFields` is expected to leave in the sweep
// fields.
struct SweepCountCase {
  std::string what;
  int law;
  double keepIndex;
  double stepMode;
  double rate;
  double fieldCount;
  int quadCount;
  double keepRatio;
  bool cut;
};

class FieldCountTest : public ::testing::TestWithParam<SweepCountCase> {};

TEST_P(FieldCountTest, CountKeepShareAndCut) {
  const SweepCountCase c = GetParam();
  FieldSweepRecord r = FieldDefaults();
  r.dc.run.MeasureType = c.law;
  r.sweep.KeepIndex = c.keepIndex;
  r.sweep.StepMode = c.stepMode;
  r.sweep.SweepRate = c.rate;
  r.sweep.FieldCount = c.fieldCount;
  r.sweep.HysTimedContraint = true;  // left over from an earlier count: must not survive this one
  // Called only for what it writes into the sweep; its returned count is not checked here.
  r.GetNumFields();
  EXPECT_EQ(r.sweep.HysQuadCount, c.quadCount);
  EXPECT_DOUBLE_EQ(r.sweep.KeepRatio, c.keepRatio);
  EXPECT_EQ(r.sweep.HysTimedContraint, c.cut);
}

// Continuous keep index 0, 1 and 6 give 1001, 501 and 11 places with keep ratios 100, 50 and 1.
// With rate 100, count 50 is kept as 50. Count 500 with step mode 2 is cut to 101 and sets the cut
// flag. The same count with step mode 1 stays 500 with no cut.
INSTANTIATE_TEST_SUITE_P(
    Counts, FieldCountTest,
    ::testing::Values(SweepCountCase{"continuous keeps all", 0, 0, 2, 10, 25, 1001, 100, false},
                      SweepCountCase{"continuous keeps half", 0, 1, 2, 10, 25, 501, 50, false},
                      SweepCountCase{"continuous keeps one in a hundred", 0, 6, 2, 10, 25, 11, 1, false},
                      SweepCountCase{"stepped within the rate", 1, 0, 2, 100, 50, 50, 100, false},
                      SweepCountCase{"swept beyond the rate is cut", 1, 0, 2, 100, 500, 101, 100, true},
                      SweepCountCase{"stepped beyond the rate is not", 1, 0, 1, 100, 500, 500, 100, false}),
    SweepCaseName<SweepCountCase>);

// With a single list place, any index gives field 0 and any field gives place 1.
TEST(FieldSweep, AListOfOnePointFoldsNothingAndEnds) {
  FieldSweepRecord r = FieldDefaults();
  r.sweep.HysQuadCount = 1;
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(5, 10), 0);
  EXPECT_DOUBLE_EQ(r.GetIxFromField(123), 1);
}

TEST(TemperatureSweep, CountsFollowTheRateOnlyWhenSwept) {
  TemprSweepRecord r = TemprSweepRecord::Defaults(SweepTestDefaults());
  // The temperature defaults give 25 points from 300 down to 1.9, and a point read back gives its
  // own index.
  EXPECT_EQ(r.GetNumFields(), 25);
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(1, 25), 300);
  EXPECT_DOUBLE_EQ(r.GetFieldFromIx(25, 25), 1.9);
  EXPECT_NEAR(r.GetIxFromField(r.GetFieldFromIx(9, 25)), 9, 1e-9);
  r.sweep.SweepRate = 20;  // 298.1 K at 1/3 K/s, one point a second: 895.3 points at most
  r.sweep.TemprCount = 1000;
  // 895.3 rounds up to 896, the cut count, and the cut flag is set.
  EXPECT_EQ(r.GetNumFields(), 896);
  EXPECT_TRUE(r.sweep.HysTimedContraint);
  r.sweep.StepMode = 1;
  // Step mode 1 is not limited by the rate: all 1000 points are kept and the flag is cleared.
  EXPECT_EQ(r.GetNumFields(), 1000);
  EXPECT_FALSE(r.sweep.HysTimedContraint);
  // The `tamrix` defaults end the temperature sweep at 50 instead of 1.9.
  EXPECT_EQ(TemprSweepRecord::Defaults([] {
              CommandDefaults d;
              d.tamrix = true;
              return d;
            }())
                .sweep.EndTempr,
            50);
}

// Each line opens with the nine DC tokens "0 1 0 2 40 1 1 1 1". In the field line, "1 6" are the
// start and end boundaries, and the editor test reads them as 5 quadrants.
const std::string kFieldSweepLine = "0 1 0 2 40 1 1 1 1 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0";
const std::string kTemprSweepLine = "0 1 0 2 40 1 1 1 1 300 10 1 1 25 50 0 2 0 1 0";

struct SweepLineCase {
  bool field;
  std::string params;
};

class SweepRoundTripTest : public ::testing::TestWithParam<SweepLineCase> {};

// The file line must start with the command's name. Its parameter part must parse into an equal
// record that formats back to the same line, so nothing is lost or rewritten in a round trip.
TEST_P(SweepRoundTripTest, TheFileStringReadsBackToAnEqualCommand) {
  const SweepLineCase l = GetParam();
  if (l.field) {
    THysteresisFieldCmd first(SweepTestDefaults()), second(SweepTestDefaults());
    ASSERT_EQ(first.ParseCommandString(l.params), 0);
    const std::string line = first.GetFileString();
    EXPECT_EQ(line.rfind("SRX2MH ", 0), 0u) << line;
    ASSERT_EQ(second.ParseCommandString(sequence::ParamsOf(line, THysteresisFieldCmd::kName)), 0) << line;
    EXPECT_EQ(second.record, first.record) << line;
    EXPECT_EQ(second.GetFileString(), line);
  } else {
    THysteresisTemprCmd first(SweepTestDefaults()), second(SweepTestDefaults());
    ASSERT_EQ(first.ParseCommandString(l.params), 0);
    const std::string line = first.GetFileString();
    EXPECT_EQ(line.rfind("SRX2MT ", 0), 0u) << line;
    ASSERT_EQ(second.ParseCommandString(sequence::ParamsOf(line, THysteresisTemprCmd::kName)), 0) << line;
    EXPECT_EQ(second.record, first.record) << line;
    EXPECT_EQ(second.GetFileString(), line);
  }
}

// Field cases: plain; with A/C and a Q/M file name holding a blank and a slash; extreme values;
// embedded AC text with ^ in place of its inner quotes; a run choice alone. Temperature cases:
// plain, with embedded text, and other values.
INSTANTIATE_TEST_SUITE_P(
    Lines, SweepRoundTripTest,
    ::testing::Values(SweepLineCase{true, kFieldSweepLine}, SweepLineCase{true, kFieldSweepLine + " \"A/C,1,5,0.5,100\" \"Q/M,3,maps/a b.map\""},
                      SweepLineCase{true, "3 5 0 1.5 93.75 0.1 1000 0 10 8 8 -70000 -1e-3 70000 700 0 1 150 1 1 1 3600 1000 6"},
                      SweepLineCase{true, kFieldSweepLine + " \"A/C,0,0,0,0\" \"Q/M,0,\" \"SRX 0 1 3 0 2 5 1 0.5 20 0 1 10 "
                                          "^Amp 1,2^ ^Frq 10,100,1000^ ^H/F,1,3,1,2,2,3,10,1000^\" RUN,0,1"},
                      SweepLineCase{true, kFieldSweepLine + " RUN,1,1"}, SweepLineCase{false, kTemprSweepLine},
                      SweepLineCase{false, kTemprSweepLine + " \"A/C,1,0,0,0\" \"Q/M,0,\" \"TMD 0 1 1 0 1 3 0 1 100 1 1 1 ^Amp 5^ "
                                           "^Frq 1000^\" RUN,1,1"},
                      SweepLineCase{false, "0 5 0 2 40 2.5 7 1 1 2 400 20 0 1000 0.5 1 1 60 2 2"}));

struct SweepRefusalCase {
  std::string what;
  bool field;
  std::string params;
};

class SweepRefusalTest : public ::testing::TestWithParam<SweepRefusalCase> {};

// A refused line returns 1 and must leave the record as it was, never partly filled.
TEST_P(SweepRefusalTest, TheLineIsRefusedAndTheCommandKeepsItsValues) {
  const SweepRefusalCase r = GetParam();
  if (r.field) {
    THysteresisFieldCmd cmd(SweepTestDefaults());
    const FieldSweepRecord before = cmd.record;
    EXPECT_EQ(cmd.ParseCommandString(r.params), 1);
    EXPECT_EQ(cmd.record, before);
  } else {
    THysteresisTemprCmd cmd(SweepTestDefaults());
    const TemprSweepRecord before = cmd.record;
    EXPECT_EQ(cmd.ParseCommandString(r.params), 1);
    EXPECT_EQ(cmd.record, before);
  }
}

// The sweep's numbers from HysStart on, after the DC part "0 <law> 0 2 40 <duration> 1 1 1".
std::string FieldSweepLine(const std::string& law, const std::string& duration, const std::string& sweep) {
  // e.g. law "1" and duration "0.05" give "0 1 0 2 40 0.05 1 1 1 " before the sweep numbers, so a
  // case changes law or duration alone.
  return "0 " + law + " 0 2 40 " + duration + " 1 1 1 " + sweep;
}

// Only the named value differs from an accepted line, so each refusal tests one bound. Accepted
// lines use laws 0 to 5; 6 and -1 are refused. The end boundary must exceed the start and stay
// below 15. The run choice refuses "RUN,2,0" and "RUN,0,0".
INSTANTIATE_TEST_SUITE_P(
    Lines, SweepRefusalTest,
    ::testing::Values(
        SweepRefusalCase{"old fixed text", true, "under construction"}, SweepRefusalCase{"short", true, "0 1 0 2 40 1 1 1 1 1 6 -5000"},
        SweepRefusalCase{"rate zero", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 0 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"rate negative", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 -10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"duration too short", true, FieldSweepLine("1", "0.05", "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"increment zero", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 10 0 25 0 0 2 0 0 1 0")},
        SweepRefusalCase{"increment too fine", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 10 0 25 1 0 2 0 0 1 0")},
        SweepRefusalCase{"count zero", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 10 1 0 50 0 2 0 0 1 0")},
        SweepRefusalCase{"count above 1000", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 10 1 1001 50 0 2 0 0 1 0")},
        SweepRefusalCase{"start boundary 0", true, FieldSweepLine("1", "1", "0 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"start boundary negative", true, FieldSweepLine("1", "1", "-3 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"end boundary 15", true, FieldSweepLine("1", "1", "1 15 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"end boundary huge", true, FieldSweepLine("1", "1", "1 1e9 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"end before start", true, FieldSweepLine("1", "1", "5 2 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"no field span", true, FieldSweepLine("1", "1", "1 6 5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"keep index 7", true, FieldSweepLine("0", "1", "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 7")},
        SweepRefusalCase{"keep index negative", true, FieldSweepLine("0", "1", "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 -1")},
        SweepRefusalCase{"law 6", true, FieldSweepLine("6", "1", "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"law negative", true, FieldSweepLine("-1", "1", "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0")},
        SweepRefusalCase{"repetitions zero", true, FieldSweepLine("1", "1", "1 6 -5000 0 5000 10 1 25 50 0 2 0 0 0 0")},
        SweepRefusalCase{"run choice 2", true, kFieldSweepLine + " RUN,2,0"}, SweepRefusalCase{"run choice nothing", true, kFieldSweepLine + " RUN,0,0"},
        SweepRefusalCase{"unknown token", true, kFieldSweepLine + " \"XYZ\""},
        SweepRefusalCase{"embedded AC text unreadable", true, kFieldSweepLine + " \"SRX 0 1\""},
        SweepRefusalCase{"temperature without span", false, "0 1 0 2 40 1 1 1 1 300 300 1 1 25 50 0 2 0 1 0"},
        SweepRefusalCase{"temperature at 0 K", false, "0 1 0 2 40 1 1 1 1 300 0 1 1 25 50 0 2 0 1 0"},
        SweepRefusalCase{"temperature rate zero", false, "0 1 0 2 40 1 1 1 1 300 10 0 1 25 50 0 2 0 1 0"},
        SweepRefusalCase{"temperature increment zero", false, "0 1 0 2 40 1 1 1 1 300 10 1 0 25 0 0 2 0 1 0"}),
    SweepCaseName<SweepRefusalCase>);

// The sweep's own tokens set DataFlags 5, law 2, repetitions 3 and StartStop 0. The outer A/C
// token sets AutoCenter 1 and fDeltaTime 7. The embedded SRX text supplies the lists and AC
// settings even though its leading tokens and its ^A/C^ say otherwise.
TEST(FieldSweep, TheEmbeddedAcTextGivesOnlyItsAcFields) {
  THysteresisFieldCmd cmd(SweepTestDefaults());
  // The AC text's own flags, law, repetitions, start/stop and re-centring differ from the sweep's.
  ASSERT_EQ(cmd.ParseCommandString("5 2 0 2 40 1 3 1 1 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 3 0 \"A/C,1,7,0,0\" \"Q/M,0,\" "
                                   "\"SRX 9 0 8 1 2 5 0 0.5 20 0 1 10 ^Amp 1,2^ ^Frq 10,100^ ^A/C,0,0,0,0^\""),
            0);
  const FieldSweepRecord& r = cmd.record;
  EXPECT_EQ(r.dc.run.DataFlags, 5);
  EXPECT_EQ(r.dc.run.MeasureType, 2);
  EXPECT_EQ(r.dc.run.Repetitions, 3);
  EXPECT_EQ(r.dc.StartStop, 0);
  EXPECT_EQ(r.dc.run.AutoCenter, 1);
  EXPECT_EQ(r.dc.run.fDeltaTime, 7);
  EXPECT_EQ(r.ac.run.ScanAmplitudes, (std::vector<double>{1, 2}));
  EXPECT_EQ(r.ac.run.ScanFrequencies, (std::vector<double>{10, 100}));
  EXPECT_EQ(r.ac.run.ac_sequencing, 2);
  EXPECT_EQ(r.ac.run.ac_measureMethod, 5);
  EXPECT_EQ(r.ac.run.ac_duration, 0.5);
  EXPECT_EQ(r.ac.run.ac_Nulling, 0);
  // Without a run choice the line runs DC, as a line written before the choice existed.
  EXPECT_EQ(r.choice, SweepRunChoice{});
  // The plan hands the AC run one pass of the lists, without re-centring of its own.
  const runs::SweepPlan plan = PlanOf(r);
  EXPECT_EQ(plan.ac.Repetitions, 1);
  EXPECT_EQ(plan.ac.AutoCenter, 0);
  EXPECT_EQ(plan.ac.ScanFrequencies, (std::vector<double>{10, 100}));
}

TEST(FieldSweep, CopiesKeepTheRunChoiceAndTheLists) {
  THysteresisFieldCmd cmd(SweepTestDefaults());
  ASSERT_EQ(cmd.ParseCommandString(kFieldSweepLine + " \"A/C,0,0,0,0\" \"Q/M,0,\" \"SRX 0 1 1 0 1 3 0 1 100 1 1 1 ^Amp 3,4^ "
                                            "^Frq 10,20^\" RUN,1,1"),
            0);
  // `Copy` returns a base pointer; the `dynamic_cast` checks the copy is still a field sweep
  // command.
  const auto copy = cmd.Copy();
  const auto* same = dynamic_cast<const THysteresisFieldCmd*>(copy.get());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->record, cmd.record);
  EXPECT_EQ(same->GetEditorString(), cmd.GetEditorString());
  // The editor cases show the labels: "RUN,1,1" gives DC+AC, "RUN,0,1" gives AC, and no RUN token
  // gives DC.
  EXPECT_NE(same->GetEditorString().find("Moment (DC+AC) vs Field"), std::string::npos) << same->GetEditorString();
}

struct SweepEditorCase {
  bool field;
  std::string params;
  std::string text;
};

class SweepEditorTest : public ::testing::TestWithParam<SweepEditorCase> {};

TEST_P(SweepEditorTest, EditorText) {
  const SweepEditorCase e = GetParam();
  if (e.field) {
    THysteresisFieldCmd cmd(SweepTestDefaults());
    ASSERT_EQ(cmd.ParseCommandString(e.params), 0);
    EXPECT_EQ(cmd.GetEditorString(), e.text);
  } else {
    THysteresisTemprCmd cmd(SweepTestDefaults());
    ASSERT_EQ(cmd.ParseCommandString(e.params), 0);
    EXPECT_EQ(cmd.GetEditorString(), e.text);
  }
}

// Quadrants are the end boundary minus the start: "1 6" gives 5, "2 3" gives 1 (singular
// "Quadrant") and "2 4" gives 2. AutoCenter is ON in the first case, which has no A/C token, and
// OFF where "A/C,0,0,0,0" is given.
INSTANTIATE_TEST_SUITE_P(
    Texts, SweepEditorTest,
    ::testing::Values(
        SweepEditorCase{true, kFieldSweepLine, "SORBEX Moment (DC) vs Field 5 Quadrants -5000 Oe to 5000 Oe Sweep Linear  AutoCenter ON"},
        SweepEditorCase{true, FieldSweepLine("4", "1", "2 3 -100 0 200 10 1 25 50 0 1 0 0 1 0") + " \"A/C,0,0,0,0\" RUN,0,1",
               "SORBEX Moment (AC) vs Field 1 Quadrant 200 Oe to 0 Oe Step 1/H  AutoCenter OFF"},
        SweepEditorCase{true, FieldSweepLine("0", "1", "2 4 -100 0 200 10 1 25 50 0 2 0 0 1 0") + " \"A/C,0,0,0,0\"",
               "SORBEX Moment (DC) vs Field 2 Quadrants 200 Oe to -100 Oe Sweep Continuous  AutoCenter OFF"},
        SweepEditorCase{false, kTemprSweepLine + " \"A/C,0,0,0,0\" \"Q/M,0,\" \"TMD 0 1 1 0 1 3 0 1 100 1 1 1 ^Amp 5^ ^Frq 1000^\" RUN,1,1",
               "SORBEX Moment (DC+AC) vs Temperature  300K to 10K Sweep Linear  AutoCenter OFF"}));

}  // namespace
}  // namespace sorbex::sequence
