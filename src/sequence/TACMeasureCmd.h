#pragma once
// The AC susceptibility command ("SRX2AC"): its record, its line and its editor text.
#include <cstdint>
#include <memory>
#include <string>

#include "runs/MeasureCommands.h"
#include "sequence/CommandDefaults.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

// Everything an AC line carries. run is what the AC run reads; a run gets a copy.
struct AcCommandRecord {
  runs::AcMeasureCommand run;
  std::int32_t StartStop = 0;  // nonzero: the line stops the running measurement
  std::string QmapFile;
  // The AC editor's value-list generators.
  std::int32_t hSpacing = 0;
  std::int32_t hSpaceCount = 1;
  double hSpaceStart = 5;
  double hSpaceEnd = 5;
  std::int32_t fSpacing = 1;
  std::int32_t fSpaceCount = 1;
  double fSpaceStart = 4000;
  double fSpaceEnd = 4000;

  static AcCommandRecord Defaults(const CommandDefaults& d);
  bool operator==(const AcCommandRecord&) const = default;
};

class TACMeasureCmd final : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -9;
  static constexpr const char* kName = "SRX2AC";

  explicit TACMeasureCmd(CommandDefaults defaults);

  std::unique_ptr<TSequenceCmd> Copy() const override;
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override;
  std::string GetEditorString() const override;
  std::string Problem() const override;

  // Parses cmd over out's values; false leaves out untouched.
  static bool Parse(const std::string& cmd, const CommandDefaults& defaults, AcCommandRecord& out);

  AcCommandRecord record;

 private:
  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence
