// The lines of the commands: what GetFileString writes parses back to the same command, what
// cannot be a command is refused and leaves the command as it was, and the editor's texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "sequence/SequenceCodec.h"
#include "sequence/TACMeasureCmd.h"
#include "sequence/TCommentCmd.h"
#include "sequence/TDCMeasureCmd.h"
#include "sequence/TDatafileCmd.h"
#include "sequence/TLocateCmd.h"

namespace sorbex::sequence {
namespace {

// Every command is built from these defaults. ADcLineWithOnlyItsNumbersTakesTheSettingsDeltas
// expects deltas 30, 2 and 500 back, and "SORBEX" begins every editor string.
CommandDefaults Defaults() {
  CommandDefaults d;
  d.displayName = "SORBEX";
  d.dataFlags = 6;
  d.deltaTime = 30;
  d.deltaTemperature = 2;
  d.deltaField = 500;
  d.motorAmplitude = 2;
  d.harmonicsSupported = true;
  return d;
}

// The parameters of a file string: the line less its name and blank, as the host passes them.
std::string ParamsOf(const TSequenceCmd& c) {
  // If the line held no blank, find would return npos, npos + 1 would wrap to 0, and the whole
  // line would be returned.
  const std::string line = c.GetFileString();
  return line.substr(line.find(' ') + 1);
}

// Values at the edges the text must survive: the largest int, a long decimal, a duration of 1e-6,
// a negative target phase, and a map path containing "DR,", commas, blanks and mixed case.
// TheTargetPhaseIsOnlyItsOwnToken shows such a path must not be read as a phase.
AcCommandRecord AcEdge() {
  AcCommandRecord r = AcCommandRecord::Defaults(Defaults());
  r.run.DataFlags = 2147483647;
  r.run.MeasureType = 1;
  r.run.Repetitions = 3;
  r.run.ScanAmplitudes = {0.1, 1234567.891, 5};
  r.run.ScanFrequencies = {10, 9999.5};
  r.run.ac_sequencing = 0;
  r.run.ac_measureMethod = 5;
  r.run.ac_durationMode = 2;
  r.run.ac_duration = 1e-6;
  r.run.ac_cycles = 250;
  r.run.ac_DrTargetPhase = -12.25;
  r.run.ac_autorangeMode = 0;
  r.run.ac_fixedGain = 100;
  r.run.AutoCenter = 1;
  r.run.fDeltaTime = 15;
  r.run.fDeltaTemperature = 0.5;
  r.run.fDeltaField = 1000;
  r.run.ac_harmonics = 0b1000000101;  // 1, 3 and 10
  r.run.QmapFlags = 3;
  // A path with "DR," in it, commas, blanks and mixed case.
  r.QmapFile = "/data/DR,1/My Maps/Run,A.QMap";
  r.hSpacing = 1;
  r.hSpaceCount = 3;
  r.hSpaceStart = 0.1;
  r.hSpaceEnd = 5;
  r.fSpacing = 0;
  r.fSpaceCount = 2;
  r.fSpaceStart = 10;
  r.fSpaceEnd = 9999.5;
  return r;
}

// DC edges: DataFlags -1, 100000 repetitions, a tiny and a huge delta, and a relative mixed-case
// map path.
DcCommandRecord DcEdge() {
  DcCommandRecord r = DcCommandRecord::Defaults(Defaults());
  r.run.DataFlags = -1;
  r.run.MeasureType = 0;
  r.run.Amplitude = 1.75;
  r.run.Frequency = 40.5;
  r.run.Duration = 12.125;
  r.run.Repetitions = 100000;
  r.run.AutorangeMode = 0;
  r.run.FixedGain = 10;
  r.run.AutoCenter = 0;
  r.run.fDeltaTime = 0;
  r.run.fDeltaTemperature = 1e-3;
  r.run.fDeltaField = 2.5e6;
  r.run.QmapFlags = 0;
  r.QmapFile = "relative/Case.qmap";
  return r;
}

// Every command starts from the same Defaults, so a fresh command differs from an edited one only
// in what the test set.
template <typename Cmd>
std::unique_ptr<Cmd> Make() {
  return std::make_unique<Cmd>(Defaults());
}

// Each command of the table, set up with edge values, and how two of its kind compare.
struct RoundTrip {
  // make builds the edited command, fresh builds an untouched one to parse into, and same compares
  // two commands of the row's kind.
  std::string what;
  std::function<std::unique_ptr<TSequenceCmd>()> make;
  std::function<std::unique_ptr<TSequenceCmd>()> fresh;
  std::function<bool(const TSequenceCmd&, const TSequenceCmd&)> same;
};

// A reference dynamic_cast throws std::bad_cast on a wrong type, so a row whose kinds do not match
// fails loudly.
template <typename Cmd>
bool SameRecord(const TSequenceCmd& a, const TSequenceCmd& b) {
  return dynamic_cast<const Cmd&>(a).record == dynamic_cast<const Cmd&>(b).record;
}

// The lambda captures the record by value, so each call of make returns a separate command.
template <typename Cmd, typename Record>
RoundTrip Case(std::string what, Record record) {
  return RoundTrip{std::move(what),
                   [record] {
                     auto c = Make<Cmd>();
                     c->record = record;
                     return std::unique_ptr<TSequenceCmd>(std::move(c));
                   },
                   [] { return std::unique_ptr<TSequenceCmd>(Make<Cmd>()); }, &SameRecord<Cmd>};
}

// A comment command is compared by its Comment text alone.
RoundTrip CommentCase(std::string what, std::string text) {
  return RoundTrip{std::move(what),
                   [text] {
                     auto c = Make<TCommentCmd>();
                     c->Comment = text;
                     return std::unique_ptr<TSequenceCmd>(std::move(c));
                   },
                   [] { return std::unique_ptr<TSequenceCmd>(Make<TCommentCmd>()); },
                   [](const TSequenceCmd& a, const TSequenceCmd& b) {
                     return dynamic_cast<const TCommentCmd&>(a).Comment == dynamic_cast<const TCommentCmd&>(b).Comment;
                   }};
}

std::vector<RoundTrip> RoundTrips() {
  AcCommandRecord acPlain = AcCommandRecord::Defaults(Defaults());
  // A copy of the defaults with StartStop 1, the stop-measuring form of the line.
  AcCommandRecord acStop = acPlain;
  acStop.StartStop = 1;
  AcCommandRecord acNegative = AcEdge();
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int. This is the
  // lowest int.
  acNegative.run.DataFlags = -2147483647 - 1;
  acNegative.run.ScanAmplitudes = {-1};
  acNegative.run.ac_harmonics = 0b10;
  DcCommandRecord dcMapped = DcEdge();
  dcMapped.run.QmapFlags = 1;
  dcMapped.QmapFile = "C:/Maps/DR,2,x.qmap";
  // Starts from a fresh command's record, so the fields not set here keep their defaults.
  LocateCommandRecord locate = Make<TLocateCmd>()->record;
  locate.MeasureType = 4;
  locate.Location = -12.5;
  locate.Amplitude = 0.25;
  locate.Frequency = 1234567.5;
  return {
      Case<TACMeasureCmd>("AC defaults", acPlain),
      Case<TACMeasureCmd>("AC edge values", AcEdge()),
      Case<TACMeasureCmd>("AC stop line", acStop),
      Case<TACMeasureCmd>("AC lowest integer, harmonic 2 only", acNegative),
      Case<TDCMeasureCmd>("DC defaults", DcCommandRecord::Defaults(Defaults())),
      Case<TDCMeasureCmd>("DC edge values", DcEdge()),
      Case<TDCMeasureCmd>("DC with a map", dcMapped),
      Case<TLocateCmd>("centring", locate),
      Case<TDatafileCmd>("data file", DatafileCommandRecord{"/data/Run, One/MixedCase.dat", 1, 1, "Title, with commas"}),
      Case<TDatafileCmd>("data file, empty title", DatafileCommandRecord{"relative.dat", 0, 0, ""}),
      CommentCase("comment", "Field sweep, 2 K: start"),
      CommentCase("empty comment", ""),
  };
}

// For each row: Problem is empty (the line may be saved), the parameters parse into a fresh
// command, the records compare equal, and the parsed command writes the same line character for
// character.
TEST(CommandTextTest, EveryFileStringParsesBackToAnEqualCommand) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(c.what);
    const auto original = c.make();
    const std::string line = original->GetFileString();
    EXPECT_EQ(original->Problem(), "");
    auto copy = c.fresh();
    // Only the parameters are parsed, without the command name, as the host passes them. A return
    // of 0 means the line was taken.
    ASSERT_EQ(copy->ParseCommandString(ParamsOf(*original)), 0) << line;
    EXPECT_TRUE(c.same(*original, *copy)) << line;
    EXPECT_EQ(copy->GetFileString(), line);
  }
}

// params is the text after the command name, fed straight to ParseCommandString.
struct Refusal {
  std::string what;
  std::function<std::unique_ptr<TSequenceCmd>()> make;
  std::string params;
};

std::vector<Refusal> Refusals() {
  auto ac = [] { return std::unique_ptr<TSequenceCmd>(Make<TACMeasureCmd>()); };
  auto dc = [] { return std::unique_ptr<TSequenceCmd>(Make<TDCMeasureCmd>()); };
  auto datafile = [] { return std::unique_ptr<TSequenceCmd>(Make<TDatafileCmd>()); };
  auto comment = [] { return std::unique_ptr<TSequenceCmd>(Make<TCommentCmd>()); };
  auto locate = [] { return std::unique_ptr<TSequenceCmd>(Make<TLocateCmd>()); };
  // The twelve leading numbers of an accepted AC line. Rows that test an optional token append to
  // it; rows that break one of the numbers write the whole line out.
  const std::string acHead = "0 1 1 0 1 3 0 1 100 1 1 1 ";
  return {
      {"AC empty amplitude list", ac, acHead + "\"Amp \" \"Frq 10\""},
      {"AC amplitude not a number", ac, acHead + "\"Amp 5,x\" \"Frq 10\""},
      {"AC empty frequency list", ac, acHead + "\"Amp 5\" \"Frq\""},
      {"AC frequency list missing", ac, acHead + "\"Amp 5\""},
      {"AC harmonic 11", ac, acHead + "\"Amp 5\" \"Frq 10\" \"HRM,1,11\""},
      {"AC harmonic 0", ac, acHead + "\"Amp 5\" \"Frq 10\" \"HRM,0\""},
      {"AC harmonic not a number", ac, acHead + "\"Amp 5\" \"Frq 10\" \"HRM,two\""},
      {"AC non-finite duration", ac, "0 1 1 0 1 3 0 nan 100 1 1 1 \"Amp 5\" \"Frq 10\""},
      {"AC infinite repetitions", ac, "0 1 inf 0 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 10\""},
      {"AC integer out of range", ac, "4294967296 1 1 0 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 10\""},
      {"AC target phase not a number", ac, "0 1 1 0 1 3 0 1 100 1 \"DR,x\" 1 1 \"Amp 5\" \"Frq 10\""},
      {"AC short auto-centre token", ac, acHead + "\"Amp 5\" \"Frq 10\" \"A/C,1,2\""},
      {"AC short spacing token", ac, acHead + "\"Amp 5\" \"Frq 10\" \"H/F,1,2,3\""},
      {"AC open quote", ac, acHead + "\"Amp 5\" \"Frq 10\" \"Q/M,1,/data/x"},
      {"AC line break in a quoted token", ac, acHead + "\"Amp 5\" \"Frq 10\" \"Q/M,1,/data/a\nb\""},
      {"AC truncated", ac, "0 1 1 0 1 3"},
      {"DC truncated", dc, "0 1 0 2 40 1 1 1"},
      {"DC integer with text", dc, "0 x 0 2 40 1 1 1 1"},
      {"DC non-finite amplitude", dc, "0 1 0 -inf 40 1 1 1 1"},
      {"DC auto-centre not numbers", dc, "0 1 0 2 40 1 1 1 1 \"A/C,1,a,b,c\""},
      {"DC map flags not a number", dc, "0 1 0 2 40 1 1 1 1 \"Q/M,x,/m.qmap\""},
      {"DC embedded line broken", dc, "0 1 0 2 40 1 1 1 1 \"SRX 0 1\""},
      {"DC line break", dc, "0 1 0 2 40 1 1 1 1 \"A/C,1,\r\n2,3,4\""},
      {"centring truncated", locate, "4 12.5 5"},
      {"centring method too large", locate, "99999999999 12.5 5 40"},
      {"data file without title", datafile, "\"a.dat\" 0 0"},
      {"data file name with a line break", datafile, "\"a\nb.dat\" 0 0 \"t\""},
      {"data file open quote", datafile, "\"a.dat 0 0 \"t\""},
      {"comment missing", comment, "   "},
      {"comment with a line break", comment, "\"first\nsecond\""},
  };
}

// A refused line returns 1, and the file string is unchanged before and after, so a failed parse
// leaves nothing half set.
TEST(CommandTextTest, ALineThatIsNoCommandIsRefusedAndChangesNothing) {
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.what);
    const auto command = r.make();
    const std::string before = command->GetFileString();
    EXPECT_EQ(command->ParseCommandString(r.params), 1) << r.params;
    EXPECT_EQ(command->GetFileString(), before);
  }
}

// The "DR," token is matched without regard to case ("dr,7.5"), but only as its own token.
TEST(CommandTextTest, TheTargetPhaseIsOnlyItsOwnToken) {
  TACMeasureCmd c(Defaults());
  ASSERT_EQ(c.ParseCommandString("0 1 1 0 1 3 0 1 100 1 \"dr,7.5\" 1 1 \"Amp 2\" \"Frq 100\""), 0);
  EXPECT_EQ(c.record.run.ac_DrTargetPhase, 7.5);
  // "DR," further on, inside a map path, is no target phase.
  ASSERT_EQ(c.ParseCommandString("0 1 1 0 1 3 0 1 100 1 1 1 \"amp 2\" \"FRQ 100\" \"Q/M,1,/x/DR,1/Map.qmap\""), 0);
  // The second line has no DR token, so the phase returns to 0 even though the first parse set it
  // to 7.5.
  EXPECT_EQ(c.record.run.ac_DrTargetPhase, 0);
  EXPECT_EQ(c.record.QmapFile, "/x/DR,1/Map.qmap");
  EXPECT_EQ(c.record.run.ScanAmplitudes, std::vector<double>{2});
}

// Starting from AcEdge shows that tokens missing from the line fall back to defaults rather than
// keeping the old values. "HRM,2,3" sets bits 1 and 2, giving 0b110: harmonic n is bit n-1, just
// as 1, 3 and 10 give 0b1000000101 in AcEdge.
TEST(CommandTextTest, AnAcLineSetsItsOptionalTokensInAnyOrderAndDefaultsTheOthers) {
  TACMeasureCmd c(Defaults());
  c.record = AcEdge();
  ASSERT_EQ(c.ParseCommandString("1 1 1 0 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 10\" \"HRM,2,3\" \"Q/M,2,/m/A.qmap\""), 0);
  EXPECT_EQ(c.record.run.ac_harmonics, 0b110);
  EXPECT_EQ(c.record.run.QmapFlags, 2);
  EXPECT_EQ(c.record.QmapFile, "/m/A.qmap");
  EXPECT_EQ(c.record.run.AutoCenter, 0);
  EXPECT_EQ(c.record.run.fDeltaField, 0);
  EXPECT_EQ(c.record.hSpaceCount, 1);
  EXPECT_EQ(c.record.fSpaceStart, 4000);
}

// A DC line of only its nine numbers takes the deltas from Defaults (30, 2, 500), turns AutoCenter
// on and clears the map file, whatever DcEdge held before.
TEST(CommandTextTest, ADcLineWithOnlyItsNumbersTakesTheSettingsDeltas) {
  TDCMeasureCmd c(Defaults());
  c.record = DcEdge();
  ASSERT_EQ(c.ParseCommandString("0 1 0 2 40 1 1 1 1"), 0);
  EXPECT_EQ(c.record.run.AutoCenter, 1);
  EXPECT_EQ(c.record.run.fDeltaTime, 30);
  EXPECT_EQ(c.record.run.fDeltaTemperature, 2);
  EXPECT_EQ(c.record.run.fDeltaField, 500);
  EXPECT_EQ(c.record.QmapFile, "");
  EXPECT_EQ(c.record.run.Repetitions, 1);
}

// The quoted "SRX" line uses ^ as its inner quote. Its values win over the leading numbers and the
// earlier "Q/M,0,": DataFlags 5 instead of 0, Amplitude 3 instead of 2, map flags 1. Its path
// keeps its case.
TEST(CommandTextTest, AnEmbeddedOlderDcLineKeepsTheCaseOfItsText) {
  TDCMeasureCmd c(Defaults());
  ASSERT_EQ(c.ParseCommandString(
                "0 1 0 2 40 1 1 1 1 \"A/C,0,0,0,0\" \"Q/M,0,\" \"SRX 5 1 0 3 30 2 4 0 10 ^Q/M,1,/Maps/Mixed.QMap^\""),
            0);
  EXPECT_EQ(c.record.run.DataFlags, 5);
  EXPECT_EQ(c.record.run.Amplitude, 3);
  EXPECT_EQ(c.record.run.FixedGain, 10);
  EXPECT_EQ(c.record.run.QmapFlags, 1);
  EXPECT_EQ(c.record.QmapFile, "/Maps/Mixed.QMap");
}

// Problem names the field that cannot go into a line: a double quote or a line break in a comment,
// a file name, a title or, with QmapFlags 1, a map file name.
TEST(CommandTextTest, FieldsALineCannotCarryAreRefusedWithAMessage) {
  TCommentCmd comment(Defaults());
  comment.Comment = "a \"quoted\" word";
  EXPECT_EQ(comment.Problem(), "The comment cannot contain a double quote or a line break.");
  comment.Comment = "two\nlines";
  EXPECT_NE(comment.Problem(), "");
  TDatafileCmd datafile(Defaults());
  datafile.record.Datafile = "/data/\"x\".dat";
  EXPECT_EQ(datafile.Problem(), "The file name cannot contain a double quote or a line break.");
  datafile.record = DatafileCommandRecord{"x.dat", 0, 0, "title\r\n"};
  EXPECT_EQ(datafile.Problem(), "The title cannot contain a double quote or a line break.");
  TACMeasureCmd ac(Defaults());
  ac.record.run.QmapFlags = 1;
  ac.record.QmapFile = "/m/\"x\".qmap";
  EXPECT_EQ(ac.Problem(), "The map file name cannot contain a double quote or a line break.");
  ac.record.QmapFile = "/m/x.qmap";
  EXPECT_EQ(ac.Problem(), "");
  // A line past what the host reads back is refused rather than saved and cut.
  ac.record.run.ScanAmplitudes.assign(300, 1.5);
  EXPECT_GT(ac.GetFileString().size(), kMaxSequenceLine);
  EXPECT_NE(ac.Problem(), "");
}

// The editor texts are pinned exactly, including the double blank before "Range" in the AC text.
TEST(CommandTextTest, EditorStrings) {
  TDCMeasureCmd dc(Defaults());
  dc.record.StartStop = 1;
  EXPECT_EQ(dc.GetEditorString(), "SORBEX DC Magnetization Stop measuring");
  dc.record = DcEdge();
  EXPECT_EQ(dc.GetEditorString(),
            "SORBEX DC Magnetization for 12.125 sec at 1.75 mm 40.5 Hz continuous Range 10mV AutoCenter off Mapfile "
            "\"relative/Case.qmap\"");
  TACMeasureCmd ac(Defaults());
  ac.record = AcEdge();
  EXPECT_EQ(ac.GetEditorString(),
            "SORBEX AC Susceptibility(five-point) 3 repetitions frequency (10,9999.5) amplitude (0.1,1234567.891,5) for "
            "max(1E-6 sec, 250 cycles)  Range 1mV AutoCenter nf,1,3,10 Mapfile \"/data/DR,1/My Maps/Run,A.QMap\"");
  TLocateCmd locate(Defaults());
  locate.record.MeasureType = 4;
  locate.record.Location = 12.5;
  EXPECT_EQ(locate.GetEditorString(), "SORBEX Sample Center at 12.5 mm");
  locate.record.MeasureType = 7;
  // MeasureType 7 gives an empty editor string.
  EXPECT_EQ(locate.GetEditorString(), "");
  TDatafileCmd datafile(Defaults());
  datafile.record = DatafileCommandRecord{"/d/a.dat", 1, 1, "t"};
  EXPECT_EQ(datafile.GetEditorString(), "SORBEX Append Datafile \"/d/a.dat\", RawData");
  TCommentCmd comment(Defaults());
  // A new comment command shows "Sequence Comment".
  EXPECT_EQ(comment.GetEditorString(), "SORBEX Datafile Comment: Sequence Comment");
}

// The copy writes the same file string even though interactive differs, so interactive is not
// carried in the line. Copy clears it to 0.
TEST(CommandTextTest, ACopyIsEqualButNeverInteractive) {
  TACMeasureCmd ac(Defaults());
  ac.record = AcEdge();
  ac.record.run.interactive = 1;
  const auto copy = ac.Copy();
  const auto& same = dynamic_cast<const TACMeasureCmd&>(*copy);
  EXPECT_EQ(same.record.run.interactive, 0);
  EXPECT_EQ(same.GetFileString(), ac.GetFileString());
}

}  // namespace
}  // namespace sorbex::sequence
