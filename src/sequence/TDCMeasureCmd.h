#pragma once
// The DC magnetization command ("SRX2AD"): its record, its line and its editor text.
#include <cstdint>
#include <memory>
#include <string>

#include "runs/MeasureCommands.h"
#include "sequence/CommandDefaults.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

// Everything a DC line carries. run is what the DC run reads; a run gets a copy.
struct DcCommandRecord {
  runs::DcMeasureCommand run;
  std::int32_t StartStop = 0;  // nonzero: the line stops the running measurement
  std::string QmapFile;

  static DcCommandRecord Defaults(const CommandDefaults& d);
  bool operator==(const DcCommandRecord&) const = default;
};

class TokenReader;

// Reads the DC measurement's nine items that a DC line and every sweep line start with; false
// when one is missing or does not read (r may then hold some of them).
bool ReadDcPart(TokenReader& in, DcCommandRecord& r);

class TDCMeasureCmd final : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -1;
  static constexpr const char* kName = "SRX2AD";

  explicit TDCMeasureCmd(CommandDefaults defaults);

  std::unique_ptr<TSequenceCmd> Copy() const override;
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override;
  std::string GetEditorString() const override;
  std::string Problem() const override;

  // Parses cmd over out's values; false leaves out untouched.
  static bool Parse(const std::string& cmd, const CommandDefaults& defaults, DcCommandRecord& out);

  DcCommandRecord record;

 private:
  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence
