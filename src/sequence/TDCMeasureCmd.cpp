/*
 * Reads and writes the DC magnetization line: nine fixed items, then optional auto-center and map
 * tokens, and possibly an older line embedded as the last token. Parse works on a copy of the
 * record, so a failed read changes nothing. GetFileString writes the items in the order ReadDcPart
 * and ParseInto read them, and it always includes both optional tokens.
 */
#include "sequence/TDCMeasureCmd.h"

#include <algorithm>

#include "sequence/MeasureTokens.h"
#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

bool ReadDcPart(TokenReader& in, DcCommandRecord& r) {
  runs::DcMeasureCommand& c = r.run;
  const auto dataFlags = in.Integer(), measureType = in.Integer(), startStop = in.Integer();
  const auto amplitude = in.Number(), frequency = in.Number(), duration = in.Number(), repetitions = in.Number();
  const auto autorange = in.Integer();
  const auto gain = in.Number();
  // All nine are read before any is checked, and nothing is stored in r unless every one of them
  // read.
  if (!dataFlags || !measureType || !startStop || !amplitude || !frequency || !duration || !repetitions || !autorange ||
      !gain) {
    return false;
  }
  c.DataFlags = *dataFlags;
  c.MeasureType = *measureType;
  r.StartStop = *startStop;
  c.Amplitude = *amplitude;
  c.Frequency = *frequency;
  c.Duration = *duration;
  c.Repetitions = *repetitions;
  c.AutorangeMode = *autorange;
  c.FixedGain = *gain;
  return true;
}

namespace {

// An older line carried inside a line; each level is shorter, the bound only guards odd input.
constexpr int kMaxEmbedded = 4;

bool ParseInto(std::string_view cmd, const CommandDefaults& d, DcCommandRecord& r, int depth) {
  runs::DcMeasureCommand& c = r.run;
  TokenReader in(cmd);
  if (!ReadDcPart(in, r)) return false;
  // Optional fields are reset to the defaults first, so a line that omits a token does not keep
  // the previous line's value.
  c.AutoCenter = 1;
  c.fDeltaTime = d.deltaTime;
  c.fDeltaTemperature = d.deltaTemperature;
  c.fDeltaField = d.deltaField;
  c.QmapFlags = 0;
  r.QmapFile.clear();
  // The optional tokens come in this order.
  if (in.AtEnd()) return true;
  auto token = in.Text();
  if (!token) return false;
  // Requires more than the three prefix characters, so a bare "A/C" token passes through the later
  // checks and is ignored.
  if (token->size() > 3 && StartsWithIgnoreCase(*token, "A/C")) {
    if (!ReadAutoCenterToken(*token, c)) return false;
    if (in.AtEnd()) return true;
    if (!(token = in.Text())) return false;
  }
  if (token->size() > 3 && StartsWithIgnoreCase(*token, "Q/M")) {
    if (!ReadMapToken(*token, c.QmapFlags, r.QmapFile)) return false;
    if (in.AtEnd()) return true;
    if (!(token = in.Text())) return false;
  }
  // The first four characters are dropped, each '^' becomes a double quote, and the rest is parsed
  // into the same record, so its values replace the ones read from this line. Sizes below 4 are
  // rejected before substr could throw.
  if (StartsWithIgnoreCase(*token, "SRX")) {
    if (depth >= kMaxEmbedded || token->size() < 4) return false;
    std::string inner = token->substr(4);
    std::replace(inner.begin(), inner.end(), '^', '"');
    return ParseInto(inner, d, r, depth + 1);
  }
  // Any other trailing token is ignored.
  return true;
}

}  // namespace

// Only the data flags, the amplitude and the three deltas come from the defaults; the rest keep
// their declared initial values.
DcCommandRecord DcCommandRecord::Defaults(const CommandDefaults& d) {
  DcCommandRecord r;
  r.run.DataFlags = d.dataFlags;
  r.run.Amplitude = d.motorAmplitude;
  r.run.fDeltaTime = d.deltaTime;
  r.run.fDeltaTemperature = d.deltaTemperature;
  r.run.fDeltaField = d.deltaField;
  return r;
}

TDCMeasureCmd::TDCMeasureCmd(CommandDefaults defaults)
    : TSequenceCmd(kDefaultHandle), record(DcCommandRecord::Defaults(defaults)), defaults_(std::move(defaults)) {}

std::unique_ptr<TSequenceCmd> TDCMeasureCmd::Copy() const {
  auto copy = std::make_unique<TDCMeasureCmd>(*this);
  // A copy always starts with interactive cleared, whatever the original held.
  copy->record.run.interactive = 0;
  return copy;
}

bool TDCMeasureCmd::Parse(const std::string& cmd, const CommandDefaults& defaults, DcCommandRecord& out) {
  // Starts from out, so fields that no token sets keep out's values; out is assigned only on
  // success.
  DcCommandRecord r = out;
  if (!ParseInto(cmd, defaults, r, 0)) return false;
  out = std::move(r);
  return true;
}

int TDCMeasureCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, defaults_, record) ? 0 : 1; }

std::string TDCMeasureCmd::GetFileString() const {
  const runs::DcMeasureCommand& c = record.run;
  return std::string(kName) + " " + FormatInteger(c.DataFlags) + " " + FormatInteger(c.MeasureType) + " " +
         FormatInteger(record.StartStop) + " " + FormatNumber(c.Amplitude) + " " + FormatNumber(c.Frequency) + " " +
         FormatNumber(c.Duration) + " " + FormatNumber(c.Repetitions) + " " + FormatInteger(c.AutorangeMode) + " " +
         FormatNumber(c.FixedGain) + " " + AutoCenterToken(c) + " " + MapToken(c.QmapFlags, record.QmapFile);
}

std::string TDCMeasureCmd::GetEditorString() const {
  const runs::DcMeasureCommand& c = record.run;
  std::string s = defaults_.displayName + " DC Magnetization";
  // A stop line shows none of the measurement settings.
  if (record.StartStop != 0) return s + " Stop measuring";
  s += " for " + FormatNumber(c.Duration) + " sec at " + FormatNumber(c.Amplitude) + " mm " + FormatNumber(c.Frequency) +
       " Hz";
  s += RepetitionsText(c);
  s += RangeModeText(c.AutorangeMode, c.FixedGain);
  s += AutoCenterText(c);
  return s + MapText(c.QmapFlags, record.QmapFile);
}

std::string TDCMeasureCmd::Problem() const {
  if (auto p = TextFieldProblem(record.QmapFile, "map file name"); !p.empty()) return p;
  return LineLengthProblem(GetFileString());
}

}  // namespace sorbex::sequence
