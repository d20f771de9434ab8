/*
 * Reads and writes the tokens that field and temperature sweep lines carry after their numbers:
 * the keep choices, the run choice, the embedded AC measurement text and the DC part.
 * ReadSweepTokens takes the optional tokens only in their fixed order, while SweepTokensText
 * always writes all four. The AC token goes through TACMeasureCmd both ways: it is written from
 * GetFileString with its double quotes turned into "^". It is read back by the AC parse into a
 * temporary, and only its AC fields are copied into the sweep's record.
 */
#include "sequence/SweepTokens.h"

#include <algorithm>
#include <array>

#include "platform/TextCodec.h"
#include "sequence/MeasureTokens.h"
#include "sequence/SequenceContext.h"
#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

namespace {

constexpr std::array<const char*, kKeepChoices> kKeepTexts{
    "all measurements",    "50% of measurements", "20% of measurements", "10% of measurements",
    "5% of measurements",  "2% of measurements",  "1% of measurements"};

}  // namespace

const char* KeepChoiceText(int index) {
  // An index out of range gives the first or the last text.
  return kKeepTexts[static_cast<std::size_t>(std::clamp(index, 0, kKeepChoices - 1))];
}

double KeepPercent(int index) {
  // A choice's percentage is the number its text starts with; "all" is everything.
  const std::string text = KeepChoiceText(index);
  // Reads the text before the '%': "20% of measurements" gives 20. Text that does not give a
  // percentage above 0 and up to 100 gives 100.
  const auto percent = ParseNumber(text.substr(0, text.find('%')));
  return percent && *percent > 0 && *percent <= 100 ? *percent : 100;
}

std::string RunChoiceToken(const SweepRunChoice& choice) {
  // With the default choice this writes "RUN,1,0".
  return "RUN," + FormatInteger(choice.runVsmCommand) + "," + FormatInteger(choice.runACMeasureCommand);
}

bool ReadRunChoiceToken(std::string_view token, SweepRunChoice& choice) {
  if (!StartsWithIgnoreCase(token, "RUN,")) return false;
  const auto items = SplitItems(token.substr(4));
  if (items.size() != 2) return false;
  const auto dc = ParseInteger(items[0]), ac = ParseInteger(items[1]);
  // Both values must be exactly 0 or 1. The choice is written only after both pass, so a refused
  // token leaves it as it was.
  if (!dc || !ac || (*dc != 0 && *dc != 1) || (*ac != 0 && *ac != 1)) return false;
  choice.runVsmCommand = *dc;
  choice.runACMeasureCommand = *ac;
  return true;
}

std::string KindText(const SweepRunChoice& choice) {
  // With both runs off the kind text is empty.
  if (choice.runVsmCommand == 1) return choice.runACMeasureCommand == 1 ? "(DC+AC)" : "(DC)";
  return choice.runACMeasureCommand == 1 ? "(AC)" : "";
}

// Only these fields are copied. DataFlags, MeasureType, Repetitions, StartStop, the auto-centre
// settings, the deltas and the map stay as they are in to.
void CopyAcFields(const AcCommandRecord& from, AcCommandRecord& to) {
  const runs::AcMeasureCommand& f = from.run;
  runs::AcMeasureCommand& t = to.run;
  t.ScanAmplitudes = f.ScanAmplitudes;
  t.ScanFrequencies = f.ScanFrequencies;
  t.ac_ScanType = f.ac_ScanType;
  t.ac_durationMode = f.ac_durationMode;
  t.ac_duration = f.ac_duration;
  t.ac_cycles = f.ac_cycles;
  t.ac_autorangeMode = f.ac_autorangeMode;
  t.ac_fixedGain = f.ac_fixedGain;
  t.ac_sequencing = f.ac_sequencing;
  t.ac_Nulling = f.ac_Nulling;
  t.ac_DrTargetPhase = f.ac_DrTargetPhase;
  t.ac_measureMethod = f.ac_measureMethod;
  t.ac_harmonics = f.ac_harmonics;
  to.hSpacing = from.hSpacing;
  to.hSpaceCount = from.hSpaceCount;
  to.hSpaceStart = from.hSpaceStart;
  to.hSpaceEnd = from.hSpaceEnd;
  to.fSpacing = from.fSpacing;
  to.fSpaceCount = from.fSpaceCount;
  to.fSpaceStart = from.fSpaceStart;
  to.fSpaceEnd = from.fSpaceEnd;
}

std::string AcToken(std::string_view prefix, const AcCommandRecord& ac, const CommandDefaults& defaults) {
  TACMeasureCmd command(defaults);
  command.record = ac;
  // With the map cleared, GetFileString writes no map token into the embedded text.
  command.record.QmapFile.clear();
  command.record.run.QmapFlags = 0;
  std::string params = ParamsOf(command.GetFileString(), TACMeasureCmd::kName);
  // The "^" lets the AC text sit inside one quoted token; ReadAcToken turns it back into double
  // quotes.
  std::replace(params.begin(), params.end(), '"', '^');
  return Quoted(std::string(prefix) + " " + params);
}

bool ReadAcToken(std::string_view token, const CommandDefaults& defaults, AcCommandRecord& ac) {
  // The first four characters are the three-letter prefix and its blank; the rest is upper-cased
  // before it is parsed.
  if (token.size() < 4) return false;
  std::string inner = platform::ToUpperAscii(std::string(token.substr(4)));
  std::replace(inner.begin(), inner.end(), '^', '"');
  // Its own record: the AC parse's defaults and the fields the sweep keeps for itself stay out.
  AcCommandRecord parsed = AcCommandRecord::Defaults(defaults);
  // On a failed parse, ac is left as it was, because the parse writes only into its own record.
  if (!TACMeasureCmd::Parse(inner, defaults, parsed)) return false;
  CopyAcFields(parsed, ac);
  return true;
}

std::string DcPartText(const DcCommandRecord& r) {
  const runs::DcMeasureCommand& c = r.run;
  return FormatInteger(c.DataFlags) + " " + FormatInteger(c.MeasureType) + " " + FormatInteger(r.StartStop) + " " +
         FormatNumber(c.Amplitude) + " " + FormatNumber(c.Frequency) + " " + FormatNumber(c.Duration) + " " +
         FormatNumber(c.Repetitions) + " " + FormatInteger(c.AutorangeMode) + " " + FormatNumber(c.FixedGain);
}

bool ReadSweepTokens(TokenReader& in, std::string_view acPrefix, const CommandDefaults& defaults, DcCommandRecord& dc,
                     AcCommandRecord& ac, SweepRunChoice& choice) {
  runs::DcMeasureCommand& c = dc.run;
  // These are set before the loop, so a line without an A/C or Q/M token gets them.
  c.AutoCenter = 1;
  c.fDeltaTime = defaults.deltaTime;
  c.fDeltaTemperature = defaults.deltaTemperature;
  c.fDeltaField = defaults.deltaField;
  c.QmapFlags = 0;
  dc.QmapFile.clear();
  // The stage only moves forward. A token of an earlier kind, or a second one of the same kind,
  // matches no branch and fails the read: "RUN,1,0" followed by an A/C token gives false.
  enum Stage { kAutoCenter, kMap, kAc, kRun, kDone };
  int stage = kAutoCenter;
  while (!in.AtEnd()) {
    const auto token = in.Text();
    if (!token) return false;
    const std::string_view t = *token;
    // The A/C and Q/M tokens need something after their three letters.
    if (stage <= kAutoCenter && t.size() > 3 && StartsWithIgnoreCase(t, "A/C")) {
      if (!ReadAutoCenterToken(t, c)) return false;
      stage = kMap;
    } else if (stage <= kMap && t.size() > 3 && StartsWithIgnoreCase(t, "Q/M")) {
      if (!ReadMapToken(t, c.QmapFlags, dc.QmapFile)) return false;
      stage = kAc;
    } else if (stage <= kAc && StartsWithIgnoreCase(t, acPrefix)) {
      if (!ReadAcToken(t, defaults, ac)) return false;
      stage = kRun;
    } else if (stage <= kRun && StartsWithIgnoreCase(t, "RUN,")) {
      if (!ReadRunChoiceToken(t, choice)) return false;
      stage = kDone;
    } else {
      return false;
    }
  }
  return true;
}

std::string SweepTokensText(std::string_view acPrefix, const CommandDefaults& defaults, const DcCommandRecord& dc,
                            const AcCommandRecord& ac, const SweepRunChoice& choice) {
  // Every token is written, even where it holds only defaults.
  return AutoCenterToken(dc.run) + " " + MapToken(dc.run.QmapFlags, dc.QmapFile) + " " + AcToken(acPrefix, ac, defaults) +
         " " + RunChoiceToken(choice);
}

}  // namespace sorbex::sequence
