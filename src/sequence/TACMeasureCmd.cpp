/*
 * Holds the AC susceptibility command: its record's defaults, the parse of a line's parameters,
 * the file line, the editor text and the line's problems. Parse reads fixed fields in order, then
 * an optional "DR," phase, the range, two list tokens, and then the optional A/C, Q/M, H/F and HRM
 * tokens in any order. It writes into out only when all of these read. GetFileString writes the
 * fields in the order Parse reads them and leaves out optional tokens that hold nothing to say.
 */
#include "sequence/TACMeasureCmd.h"

#include "sequence/MeasureTokens.h"
#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

namespace {

constexpr int kMaxHarmonic = 10;

// Harmonic n is bit n-1: bits 5 give "HRM,1,3".
std::string HarmonicsToken(std::int32_t bits) {
  std::string token = "HRM";
  for (int n = 1; n <= kMaxHarmonic; ++n) {
    if ((bits & (1 << (n - 1))) != 0) token += "," + std::to_string(n);
  }
  return Quoted(token);
}

// bits is cleared first and keeps the bits set so far when an item fails.
bool ReadHarmonics(std::string_view token, std::int32_t& bits) {
  bits = 0;
  for (const std::string& item : SplitItems(token.substr(3))) {
    const auto n = ParseInteger(item);
    if (!n || *n < 1 || *n > kMaxHarmonic) return false;
    bits |= 1 << (*n - 1);
  }
  return true;
}

// Eight items: the spacing, count, start and end of the amplitude list, then the same four for the
// frequency list.
std::string SpacingToken(const AcCommandRecord& r) {
  return Quoted("H/F," + FormatInteger(r.hSpacing) + "," + FormatInteger(r.hSpaceCount) + "," + FormatNumber(r.hSpaceStart) +
                "," + FormatNumber(r.hSpaceEnd) + "," + FormatInteger(r.fSpacing) + "," + FormatInteger(r.fSpaceCount) +
                "," + FormatNumber(r.fSpaceStart) + "," + FormatNumber(r.fSpaceEnd));
}

bool ReadSpacing(std::string_view token, AcCommandRecord& r) {
  const auto items = SplitItems(token.substr(3));
  // Items past the eighth are ignored. r is written only after all eight parse.
  if (items.size() < 8) return false;
  const auto hSpacing = ParseInteger(items[0]), hCount = ParseInteger(items[1]);
  const auto hStart = ParseNumber(items[2]), hEnd = ParseNumber(items[3]);
  const auto fSpacing = ParseInteger(items[4]), fCount = ParseInteger(items[5]);
  const auto fStart = ParseNumber(items[6]), fEnd = ParseNumber(items[7]);
  if (!hSpacing || !hCount || !hStart || !hEnd || !fSpacing || !fCount || !fStart || !fEnd) return false;
  r.hSpacing = *hSpacing;
  r.hSpaceCount = *hCount;
  r.hSpaceStart = *hStart;
  r.hSpaceEnd = *hEnd;
  r.fSpacing = *fSpacing;
  r.fSpaceCount = *fCount;
  r.fSpaceStart = *fStart;
  r.fSpaceEnd = *fEnd;
  return true;
}

// The editor shows a list whose first value is -1 as empty.
std::string ListText(const std::vector<double>& values) {
  // A list starting with -1 is shown as an empty list.
  return !values.empty() && values.front() == -1 ? std::string() : NumberList(values);
}

// On failure, v keeps its value and the reader reports false.
bool ReadInt(TokenReader& r, std::int32_t& v) {
  const auto x = r.Integer();
  if (x) v = *x;
  return x.has_value();
}

bool ReadNum(TokenReader& r, double& v) {
  const auto x = r.Number();
  if (x) v = *x;
  return x.has_value();
}

}  // namespace

AcCommandRecord AcCommandRecord::Defaults(const CommandDefaults& d) {
  AcCommandRecord r;
  r.run.DataFlags = d.dataFlags;
  r.run.fDeltaTime = d.deltaTime;
  r.run.fDeltaTemperature = d.deltaTemperature;
  r.run.fDeltaField = d.deltaField;
  // In vantor mode the amplitude list is {1}, nulling is off, the method is 1 and the amplitude
  // list starts and ends at 1.
  if (d.vantorMode) {
    r.run.ScanAmplitudes = {1};
    r.run.ac_Nulling = 0;
    r.run.ac_measureMethod = 1;
    r.hSpaceStart = r.hSpaceEnd = 1;
  }
  return r;
}

TACMeasureCmd::TACMeasureCmd(CommandDefaults defaults)
    : TSequenceCmd(kDefaultHandle), record(AcCommandRecord::Defaults(defaults)), defaults_(std::move(defaults)) {}

std::unique_ptr<TSequenceCmd> TACMeasureCmd::Copy() const {
  auto copy = std::make_unique<TACMeasureCmd>(*this);
  // The copy runs with interactive cleared.
  copy->record.run.interactive = 0;
  return copy;
}

bool TACMeasureCmd::Parse(const std::string& cmd, const CommandDefaults& defaults, AcCommandRecord& out) {
  // The parse works on a copy, so out is untouched on any failure; it is assigned only at the end.
  AcCommandRecord r = out;
  runs::AcMeasureCommand& c = r.run;
  TokenReader in(cmd);
  if (!ReadInt(in, c.DataFlags) || !ReadInt(in, c.MeasureType) || !ReadNum(in, c.Repetitions) ||
      !ReadInt(in, r.StartStop) || !ReadInt(in, c.ac_sequencing) || !ReadInt(in, c.ac_measureMethod) ||
      !ReadInt(in, c.ac_durationMode) || !ReadNum(in, c.ac_duration) || !ReadNum(in, c.ac_cycles) ||
      !ReadInt(in, c.ac_Nulling)) {
    return false;
  }
  // The target phase is there only when the next token itself is one: a map path may hold "DR,".
  c.ac_DrTargetPhase = 0;
  if (const auto next = in.PeekText(); next && StartsWithIgnoreCase(*next, "DR,")) {
    // Text() consumes the token just peeked, and "DR," is dropped before the number is read.
    const auto phase = ParseNumber(in.Text()->substr(3));
    if (!phase) return false;
    c.ac_DrTargetPhase = *phase;
  }
  if (!ReadInt(in, c.ac_autorangeMode) || !ReadNum(in, c.ac_fixedGain)) return false;
  // Two tokens are consumed here. A token that is neither AMP nor FRQ is skipped but still counts
  // as one of the two; a second token of the same kind replaces the first list.
  for (int i = 0; i < 2; ++i) {
    const auto token = in.Text();
    if (!token) return false;
    const bool amplitudes = StartsWithIgnoreCase(*token, "AMP");
    if (!amplitudes && !StartsWithIgnoreCase(*token, "FRQ")) continue;
    const auto values = NumberItems(SplitItems(std::string_view(*token).substr(3)));
    if (!values) return false;
    (amplitudes ? c.ScanAmplitudes : c.ScanFrequencies) = *values;
  }
  // The fields the optional tokens set are reset first, so a line without them gets these values
  // rather than what out held.
  const AcCommandRecord fresh = AcCommandRecord::Defaults(defaults);
  c.AutoCenter = 0;
  c.fDeltaTime = c.fDeltaTemperature = c.fDeltaField = 0;
  c.QmapFlags = 0;
  r.QmapFile.clear();
  r.hSpacing = fresh.hSpacing;
  r.hSpaceCount = fresh.hSpaceCount;
  r.hSpaceStart = fresh.hSpaceStart;
  r.hSpaceEnd = fresh.hSpaceEnd;
  r.fSpacing = fresh.fSpacing;
  r.fSpaceCount = fresh.fSpaceCount;
  r.fSpaceStart = fresh.fSpaceStart;
  r.fSpaceEnd = fresh.fSpaceEnd;
  c.ac_harmonics = 0;
  // Each optional token is read at most once. A repeat or an unknown token matches no branch and
  // is passed over without failing.
  bool autoCenter = false, map = false, spacing = false, harmonics = false;
  while (!in.AtEnd()) {
    const auto token = in.Text();
    if (!token) return false;
    const std::string_view t = *token;
    bool ok = true;
    if (!autoCenter && t.size() > 3 && StartsWithIgnoreCase(t, "A/C")) {
      autoCenter = true;
      ok = ReadAutoCenterToken(t, c);
    } else if (!map && t.size() > 3 && StartsWithIgnoreCase(t, "Q/M")) {
      map = true;
      ok = ReadMapToken(t, c.QmapFlags, r.QmapFile);
    } else if (!spacing && StartsWithIgnoreCase(t, "H/F")) {
      spacing = true;
      ok = ReadSpacing(t, r);
    } else if (!harmonics && StartsWithIgnoreCase(t, "HRM")) {
      harmonics = true;
      ok = ReadHarmonics(t, c.ac_harmonics);
    }
    if (!ok) return false;
  }
  out = std::move(r);
  return true;
}

// 0 when the line parses, 1 when it does not.
int TACMeasureCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, defaults_, record) ? 0 : 1; }

std::string TACMeasureCmd::GetFileString() const {
  const runs::AcMeasureCommand& c = record.run;
  // A phase of 0 writes no token; Parse sets 0 when the token is absent.
  const std::string phase = c.ac_DrTargetPhase != 0 ? Quoted("DR," + FormatNumber(c.ac_DrTargetPhase)) : "";
  // Bits of 0 or 1 write no token, and neither does a platform without harmonics support; Parse
  // then reads the harmonics as 0.
  const std::string harmonics = defaults_.harmonicsSupported && c.ac_harmonics > 1 ? HarmonicsToken(c.ac_harmonics) : "";
  const std::string map = c.QmapFlags > 0 && !record.QmapFile.empty() ? MapToken(c.QmapFlags, record.QmapFile) : "";
  // The H/F token is written only when either list has more than one point.
  const std::string spacing = record.hSpaceCount > 1 || record.fSpaceCount > 1 ? SpacingToken(record) : "";
  std::string line = kName;
  // An empty part still adds its blank.
  for (const std::string& part :
       {FormatInteger(c.DataFlags), FormatInteger(c.MeasureType), FormatNumber(c.Repetitions), FormatInteger(record.StartStop),
        FormatInteger(c.ac_sequencing), FormatInteger(c.ac_measureMethod), FormatInteger(c.ac_durationMode),
        FormatNumber(c.ac_duration), FormatNumber(c.ac_cycles), FormatInteger(c.ac_Nulling), phase,
        FormatInteger(c.ac_autorangeMode), FormatNumber(c.ac_fixedGain), Quoted("Amp " + NumberList(c.ScanAmplitudes)),
        Quoted("Frq " + NumberList(c.ScanFrequencies)), AutoCenterToken(c), harmonics, map, spacing}) {
    line += " " + part;
  }
  return line;
}

std::string TACMeasureCmd::GetEditorString() const {
  const runs::AcMeasureCommand& c = record.run;
  std::string s = defaults_.displayName + " AC Susceptibility";
  // A stop command shows only the stop text.
  if (record.StartStop != 0) return s + " Stop measuring";
  // The one-point label is shown only outside vantor mode.
  if (c.ac_measureMethod == 1 && !defaults_.vantorMode) s += "(one-point)";
  if (c.ac_measureMethod == 3) s += "(three-point)";
  if (c.ac_measureMethod == 5) s += "(five-point)";
  s += RepetitionsText(c);
  const std::string amplitudes = "amplitude (" + ListText(c.ScanAmplitudes) + ")";
  const std::string frequencies = "frequency (" + ListText(c.ScanFrequencies) + ")";
  // Sequencing 1 shows the amplitudes first; any other value shows the frequencies first.
  s += c.ac_sequencing == 1 ? " " + amplitudes + " " + frequencies : " " + frequencies + " " + amplitudes;
  // Mode 0 is a time, mode 1 a cycle count, and any other mode the larger of both.
  if (c.ac_durationMode == 0) {
    s += " for " + FormatNumber(c.ac_duration) + " sec ";
  } else if (c.ac_durationMode == 1) {
    s += " for " + FormatNumber(c.ac_cycles) + " cycles ";
  } else {
    s += " for max(" + FormatNumber(c.ac_duration) + " sec, " + FormatNumber(c.ac_cycles) + " cycles) ";
  }
  s += RangeModeText(c.ac_autorangeMode, c.ac_fixedGain);
  if (!defaults_.vantorMode) s += AutoCenterText(c);
  // For example, bits 5 add " nf,1,3".
  if (c.ac_harmonics > 1) {
    s += " nf";
    for (int n = 1; n <= kMaxHarmonic; ++n) {
      if ((c.ac_harmonics & (1 << (n - 1))) != 0) s += "," + std::to_string(n);
    }
  }
  return s + MapText(c.QmapFlags, record.QmapFile);
}

std::string TACMeasureCmd::Problem() const {
  // The map file name is checked first, then the length of the full file line.
  if (auto p = TextFieldProblem(record.QmapFile, "map file name"); !p.empty()) return p;
  return LineLengthProblem(GetFileString());
}

}  // namespace sorbex::sequence
