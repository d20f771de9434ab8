#pragma once
// The centring command ("SRX2LS"): its record, its line and its editor text. Running it needs the
// locate thread and comes with it.
#include <cstdint>
#include <memory>
#include <string>

#include "sequence/CommandDefaults.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

struct LocateCommandRecord {
  std::int32_t MeasureType = 1;  // the method: 1 touchdown, 2 AC scan, 3 DC scan, 4 define, 5 move, 6 home
  double Location = 0;           // mm
  double Amplitude = 2;          // the AC scan's drive (Oe)
  double Frequency = 40;         // Hz
  std::int32_t DataFlags = 0;
  std::int32_t AutoCenter = 1;

  bool operator==(const LocateCommandRecord&) const = default;
};

class TLocateCmd final : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -7;
  static constexpr const char* kName = "SRX2LS";

  explicit TLocateCmd(CommandDefaults defaults);

  std::unique_ptr<TSequenceCmd> Copy() const override { return std::make_unique<TLocateCmd>(*this); }
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override;
  std::string GetEditorString() const override;

  static bool Parse(const std::string& cmd, LocateCommandRecord& out);

  LocateCommandRecord record;

 private:
  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence
