#pragma once
// What a sweep line's command is beyond its own numbers: the DC part, then the kind's numbers in
// the order Command::Items gives them, then the sweep's tokens; a parse into a temporary that is
// committed only when it reads and passes its checks; copies that never ask the operator.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "sequence/CommandDefaults.h"
#include "sequence/MeasureTokens.h"
#include "sequence/SequenceCodec.h"
#include "sequence/SweepSpacing.h"
#include "sequence/SweepTokens.h"
#include "sequence/TDCMeasureCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

// Command provides kName, kAcPrefix and Items(record): pointers to the numbers after the DC part.
template <typename Command, typename Record>
class TSweepCmd : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -1;  // a DC command to the host

  explicit TSweepCmd(CommandDefaults defaults)
      : TSequenceCmd(kDefaultHandle), record(Record::Defaults(defaults)), defaults_(std::move(defaults)) {}

  std::unique_ptr<TSequenceCmd> Copy() const override {
    auto copy = std::make_unique<Command>(static_cast<const Command&>(*this));
    copy->record.dc.run.interactive = 0;
    return copy;
  }

  int ParseCommandString(const std::string& cmd) override { return Parse(cmd, defaults_, record) ? 0 : 1; }

  std::string GetFileString() const override {
    std::string line = std::string(Command::kName) + " " + DcPartText(record.dc);
    for (const double* v : Command::Items(record)) line += " " + FormatNumber(*v);
    return line + " " + SweepTokensText(Command::kAcPrefix, defaults_, record.dc, record.ac, record.choice);
  }

  std::string Problem() const override {
    if (auto p = record.Problem(); !p.empty()) return p;
    if (auto p = TextFieldProblem(record.dc.QmapFile, "map file name"); !p.empty()) return p;
    return LineLengthProblem(GetFileString());
  }

  // Parses cmd into a fresh record; false leaves out untouched.
  static bool Parse(const std::string& cmd, const CommandDefaults& defaults, Record& out) {
    Record r = Record::Defaults(defaults);
    TokenReader in(cmd);
    if (!ReadDcPart(in, r.dc)) return false;
    for (double* field : Command::Items(r)) {
      const auto value = in.Number();
      if (!value) return false;
      *field = *value;
    }
    if (!ReadSweepTokens(in, Command::kAcPrefix, defaults, r.dc, r.ac, r.choice)) return false;
    if (!r.Problem().empty()) return false;
    r.GetNumFields();
    out = std::move(r);
    return true;
  }

  Record record;

 protected:
  // "Sweep" or "Step", then the name of the line's spacing law, as laws names them.
  std::string ModeText(double stepMode, const char* const (&laws)[kLastLaw + 1]) const {
    const int law = record.dc.run.MeasureType;
    return std::string(stepMode == 2 ? "Sweep" : "Step") + " " + (law >= 0 && law <= kLastLaw ? laws[law] : "") + " ";
  }
  // The end of the editor text: the re-centring, then the data map.
  std::string AutoCenterAndMapText() const {
    const runs::DcMeasureCommand& c = record.dc.run;
    const bool on = c.AutoCenter > 0 && (c.fDeltaTime != 0 || c.fDeltaTemperature != 0 || c.fDeltaField != 0);
    return std::string(on ? " AutoCenter ON" : " AutoCenter OFF") + MapText(c.QmapFlags, record.dc.QmapFile);
  }

  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence
