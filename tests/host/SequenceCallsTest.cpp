#include <unistd.h>

#include <fstream>

#include "OptionFixture.h"
#include "sequence/SequenceCodec.h"

namespace sorbex::host {
namespace {

// Accepted with 0 when parsed into the fixture's command; kAcFile is what GetFileString then
// writes back.
const char* const kAcLine = "SRX2AC 0 1 2 0 1 3 0 1 100 1 1 1 \"Amp 5,10\" \"Frq 4000\" \"A/C,1,10,10,0\"";
// Tokens not written (target phase, harmonics, map, spacing) leave their blanks.
const char* const kAcFile = "SRX2AC 0 1 2 0 1 3 0 1 100 1  1 1 \"Amp 5,10\" \"Frq 4000\" \"A/C,1,10,10,0\"   ";

class SequenceCalls : public OptionFixture {
 protected:
  void SetUp() override {
    OptionFixture::SetUp();
    SetSwitch("SORBEXII", "EnableMhMtDialogs", platform::StoredValue::Integer(1));
    Install(1);
    ac = HandleOf("SRX2AC");
    ASSERT_NE(ac, 0);
    // Only with the sequence switch on does HasTrace find the RunSequenceMeasurement line.
    option->Context()->logs->trace.SetSwitches(services::kTraceSequence);
    // Item 0 makes a new command for the kind; its handle lands in command.
    ASSERT_EQ(option->GetClassItem(ac, 0, 0, command), kOk);
  }
  std::int32_t ac = 0;
  std::int32_t command = 0;
};

TEST_F(SequenceCalls, ParseCommandStringOnlyTakesAnOptionLineWithParameters) {
  struct Case {
    const char* line;
    std::int32_t expected;
  };
  // Past the longest line the editors write, a line is refused rather than cut.
  const std::string tooLong = std::string(kAcLine) + std::string(sequence::kMaxSequenceLine, ' ');
  // A bare name, a leading space, an unknown kind, lower case and too few parameters are all
  // refused with 1; only kAcLine gives 0, and it comes before the refusals so the file form can
  // show they left it alone.
  const Case cases[] = {
      {"SRX2AC", 1}, {" SRX2AC 1 2", 1}, {"XYZ 1 2", 1}, {"srx2ac 1", 1}, {kAcLine, 0},
      {"SRX2AC 1 2 3", 1}, {tooLong.c_str(), 1},
  };
  for (const Case& c : cases) {
    std::int32_t value = -1;
    // The call itself returns kOk even for a refused line; the refusal is only in value.
    ASSERT_EQ(option->ParseCommandString(ac, command, c.line, value), kOk);
    EXPECT_EQ(value, c.expected) << c.line;
  }
  // The refused lines after the good one left the command as that one made it.
  std::string file;
  option->GetFileString(ac, command, file);
  EXPECT_EQ(file, kAcFile);

  std::int32_t value = -1;
  // An unknown command handle (99999) and an unknown kind handle (12345) are both refused with 1.
  option->ParseCommandString(ac, 99999, "SRX2AC 4", value);
  EXPECT_EQ(value, 1);
  option->ParseCommandString(12345, command, "SRX2AC 4", value);
  EXPECT_EQ(value, 1);
}

TEST_F(SequenceCalls, HandlesThatMatchNothingAnswerAsTheHostExpects) {
  std::string text;
  std::int32_t value = -1;
  // A known kind answers with its caption, while handles matching nothing below get "**ERROR**"
  // for strings, 1 from Edit and Destroy and 0 from Abort and GetClassItem.
  option->GetToolbarString(HandleOf("SRX2MT"), 0, text);
  EXPECT_EQ(text, "Moment vs. Temp.");
  option->GetToolbarString(777, 0, text);
  EXPECT_EQ(text, "**ERROR**");
  option->GetEditorString(ac, 99999, text);
  EXPECT_EQ(text, "**ERROR**");
  option->GetFileString(777, command, text);
  EXPECT_EQ(text, "**ERROR**");
  option->EditSeqCommand(ac, 99999, value);
  EXPECT_EQ(value, 1);
  option->AbortMeasurement(777, 0, value);
  EXPECT_EQ(value, 0);
  option->GetClassItem(777, 0, 0, value);
  EXPECT_EQ(value, 0);
  option->DestroySeqCmd(ac, 99999, value);
  EXPECT_EQ(value, 1);
}

TEST_F(SequenceCalls, ClassItemsGetUniqueHandlesAndCopyTheirOriginal) {
  std::int32_t value = -1;
  option->ParseCommandString(ac, command, kAcLine, value);
  std::int32_t copy = 0;
  // Passing an existing command as the source gives a new handle holding that command's
  // parameters.
  option->GetClassItem(ac, 0, command, copy);
  EXPECT_NE(copy, command);
  EXPECT_GT(copy, 0);  // editors' own commands have negative handles
  std::string file;
  option->GetFileString(ac, copy, file);
  EXPECT_EQ(file, kAcFile);
  // Destroying the original removes its handle, so its file string becomes "**ERROR**".
  option->DestroySeqCmd(ac, command, value);
  option->GetFileString(ac, command, file);
  EXPECT_EQ(file, "**ERROR**");
  std::int32_t another = 0;
  option->GetClassItem(ac, 0, 0, another);
  EXPECT_NE(another, copy);
}

TEST_F(SequenceCalls, RunSequenceMeasurementWithAnUnregisteredHandleReleasesTheHold) {
  // With a macro running, the hold is set before and released after the refused call: two
  // SetHoldoffState calls.
  hostObject->SetMacroRunning(true);
  std::int32_t value = -1;
  ASSERT_EQ(option->RunSequenceMeasurement(777, "SRX2AC 1 2", value), kOk);
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(hostObject->Held());
  // The trace line ends with the mode and the line exactly as passed in.
  EXPECT_TRUE(HasTrace(" RunSequenceMeasurement  mode:0 SRX2AC 1 2"));
  const auto calls = hostObject->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetHoldoffState"), 2);
}

TEST_F(SequenceCalls, AMalformedOptionLineIsRefusedWithAStatusLineAndTheHoldReleasedOnce) {
  OptionContext& ctx = *option->Context();
  // Operational state 0 and a set sample centre let the line reach parsing, where the unterminated
  // quote is reported.
  ctx.operationalState = 0;
  ctx.session->SetSampleCenter(1.0);
  hostObject->SetMacroRunning(true);
  std::int32_t value = -1;
  ASSERT_EQ(option->RunSequenceMeasurement(ac, "SRX2AC 0 1 \"Amp", value), kOk);
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(hostObject->Held());
  const auto texts = StatusTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Unable to parse sequence command: SRX2AC 0 1 \"Amp"), texts.end());
  const auto calls = hostObject->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetHoldoffState"), 2);
}

TEST_F(SequenceCalls, ACentringLineRunsOnAnUncentredSampleWhileOtherLinesAreRefused) {
  OptionContext& ctx = *option->Context();
  ctx.operationalState = 0;
  // NotSetValue leaves the sample uncentred, so the SRX2DF line is refused with 1 and one
  // not-centred status line.
  ctx.session->SetSampleCenter(config::NotSetValue);
  const std::string notCentred =
      "Unable to start sequence or macro. The sample must be centered before SORBEX commands can be run.";
  std::int32_t value = -1;
  ASSERT_EQ(option->RunSequenceMeasurement(HandleOf("SRX2DF"), "SRX2DF \"a.dat\" 0 0 \"t\"", value), kOk);
  EXPECT_EQ(value, 1);
  auto texts = StatusTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), notCentred), 1);

  ASSERT_EQ(option->RunSequenceMeasurement(HandleOf("SRX2LS"), "SRX2LS 4 12.5 3 100", value), kOk);
  texts = StatusTexts();
  // The count stays 1: SRX2LS was not refused for centring.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), notCentred), 1);
  // It got past the validation to the command itself.
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("12.5") != std::string::npos; }),
            texts.end());
}

TEST_F(SequenceCalls, ARelativeDataFileNameLandsInTheHostsDataFolder) {
  OptionContext& ctx = *option->Context();
  ctx.operationalState = 0;
  ctx.session->SetSampleCenter(1.0);
  // The process id keeps concurrent runs from sharing a file; the relative name must resolve under
  // base/Data, not the working directory, and the remove clears any stray copy there.
  const std::string name = "sequence-relative-" + std::to_string(::getpid()) + ".dat";
  std::int32_t value = -1;
  ASSERT_EQ(option->RunSequenceMeasurement(HandleOf("SRX2DF"), "SRX2DF \"" + name + "\" 0 0 \"t\"", value), kOk);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(base / "Data" / name));
  EXPECT_FALSE(std::filesystem::exists(name));
  std::filesystem::remove(name);
}

// Without an oven nothing drives a temperature the host hands the option: the command fails, and
// the host reads the sample temperature instead of a made-up oven state.
TEST_F(SequenceCalls, TemperatureCommandsWithoutAnOven) {
  std::int32_t value = -1;
  ASSERT_EQ(option->SetTemperature(350, 2, 1, value), kOk);
  // Any nonzero value is taken as the failure.
  EXPECT_NE(value, 0);
  double t = -1;
  std::int32_t status = -1;
  value = -1;
  ASSERT_EQ(option->GetTemperature(&t, &status, value), kOk);
  double platformT = 0;
  std::int32_t platformStatus = 0;
  hostObject->Platform().GetTemperature(platformT, platformStatus);
  // The temperature and status equal what the host's platform reports for itself.
  EXPECT_DOUBLE_EQ(t, platformT);
  EXPECT_EQ(status, platformStatus);
}

// Each field is set before SeqValidate runs: operational into operationalState, center into
// SetSampleCenter, fieldStatus forced on the host platform, answers queued for the prompts in
// order; mode goes to SeqValidate; accepted, prompts and statusLines are what it must produce.
struct ValidateCase {
  const char* name;
  int operational;
  double center;
  bool datafile;  // "" when false, a missing file when true
  std::int32_t fieldStatus;
  int mode;
  std::vector<platform::PromptAnswer> answers;
  bool accepted;
  std::vector<std::string> prompts;
  std::vector<std::string> statusLines;
};

class SeqValidateTest : public OptionFixture, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(SeqValidateTest, ChecksRunInOrderAndTheFirstRefusalStops) {
  const ValidateCase& c = GetParam();
  Install(1);
  OptionContext& ctx = *option->Context();
  ctx.operationalState = c.operational;
  ctx.session->SetSampleCenter(c.center);
  ctx.currentDatafile = c.datafile ? (base / "missing.dat").string() : "";
  hostObject->Platform().ForceFieldStatus(c.fieldStatus);
  for (auto a : c.answers) platform.prompts().QueueAnswer(a);
  // Only status lines added by SeqValidate are compared, counted from here.
  const std::size_t before = StatusTexts().size();

  EXPECT_EQ(option->SeqValidate(c.mode), c.accepted);
  std::vector<std::string> prompts;
  for (const auto& p : platform.prompts().Records()) prompts.push_back(p.text);
  EXPECT_EQ(prompts, c.prompts);
  const auto texts = StatusTexts();
  // The count is cast to long for iterator arithmetic.
  EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()), c.statusLines);
}

using A = platform::PromptAnswer;
const char* kNotOperational = "SORBEX II is not operational. Please correct the problem and re-start the Option";
const char* kNotCentred = "Unable to start sequence or macro. The sample must be centered before SORBEX commands can be run.";
const char* kNoFile = "No Datafile Specified for Sequence. OK to use Default or CANCEL to quit";
const char* kUsingDefault = "No Datafile Specified for Sequence, using default.";
const char* kNoField = "Unable to measure the magnetic field.  OK to continue sequence or CANCEL to quit";

// In these cases mode 3 never prompts and mode 2 only writes status. Example, fieldCancel:
// operational 0, centred, a missing file and field status 9 at mode 1; the file prompt takes Ok,
// the field prompt takes Cancel, so SeqValidate returns false after two prompts and no status
// line. missingFile3 passes with nothing shown at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, SeqValidateTest,
    ::testing::Values(
        ValidateCase{"notOperational1", 2, 1.0, false, 1, 1, {}, false, {kNotOperational}, {kNotOperational}},
        ValidateCase{"initializing3", 1, 1.0, false, 1, 3, {}, false, {}, {"Software is initializing, please wait"}},
        ValidateCase{"notCentred1", 0, -99999999, false, 1, 1, {}, false,
                     {"The Sample must be centered before measuring."}, {kNotCentred}},
        ValidateCase{"noFileCancel", 0, 1.0, false, 1, 1, {A::Cancel}, false, {kNoFile}, {}},
        ValidateCase{"noFileOk", 0, 1.0, false, 1, 1, {A::Ok}, true, {kNoFile}, {kUsingDefault}},
        ValidateCase{"noFileSilent", 0, 1.0, false, 1, 3, {}, true, {}, {kUsingDefault}},
        ValidateCase{"missingFile1", 0, 1.0, true, 1, 1, {A::Ok}, true,
                     {"Unable to open Datafile. OK to use Default or CANCEL to quit"}, {}},
        ValidateCase{"missingFile2", 0, 1.0, true, 1, 2, {}, true, {}, {kUsingDefault}},
        ValidateCase{"missingFile3", 0, 1.0, true, 1, 3, {}, true, {}, {}},
        ValidateCase{"fieldCancel", 0, 1.0, true, 9, 1, {A::Ok, A::Cancel}, false,
                     {"Unable to open Datafile. OK to use Default or CANCEL to quit", kNoField}, {}},
        ValidateCase{"fieldStatus12", 0, 1.0, true, 12, 3, {}, true, {}, {}},
        ValidateCase{"field2", 0, 1.0, true, 0, 2, {}, true, {},
                     {kUsingDefault, "Unable to measure the magnetic field. Measurements may be inaccurate."}}),
    [](const ::testing::TestParamInfo<ValidateCase>& p) { return std::string(p.param.name); });

TEST_F(OptionFixture, NoExceptionCrossesTheInterface) {
  struct ThrowingWindows final : OptionWindows {
    void Create(OptionWindow, bool) override {}
    void Show(OptionWindow w) override {
      // Only showing the status log throws; every other window call is a no-op.
      if (w == OptionWindow::StatusLog) throw std::runtime_error("window failed");
    }
    void Hide(OptionWindow) override {}
    void OpenWizard(WizardPage) override {}
    void CloseAll() override {}
  };
  auto throwing = std::make_shared<ThrowingWindows>();
  // The seam is replaced before Install, so the option holds the throwing windows.
  SetOptionSeams(OptionSeams{[throwing] { return throwing; }});
  Install(1);
  std::int32_t id = 0;
  for (const auto& item : hostObject->Menu()) {
    // id stays 0 if no menu item has this path.
    if (item.path == "&View,SORBEX Status Log") id = item.id;
  }
  std::int32_t value = 12345;
  EXPECT_EQ(option->CommandMessage(id, 0, 0, value), kFail);
  // The failure comes back as kFail and value is left as it was.
  EXPECT_EQ(value, 12345);
}

}  // namespace
}  // namespace sorbex::host
