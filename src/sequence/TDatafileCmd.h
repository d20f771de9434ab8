#pragma once
// The data-file command ("SRX2DF"): a new file or one to append to, with its title and the raw
// data choice.
#include <cstdint>
#include <memory>
#include <string>

#include "sequence/CommandDefaults.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

struct DatafileCommandRecord {
  std::string Datafile;
  std::int32_t UseRawdata = 0;  // nonzero: also the raw data file
  std::int32_t FileAction = 0;  // 0 new file, 1 append to an existing one
  std::string FileTitle;

  bool operator==(const DatafileCommandRecord&) const = default;
};

class TDatafileCmd final : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -3;
  static constexpr const char* kName = "SRX2DF";

  explicit TDatafileCmd(CommandDefaults defaults) : TSequenceCmd(kDefaultHandle), defaults_(std::move(defaults)) {}

  std::unique_ptr<TSequenceCmd> Copy() const override { return std::make_unique<TDatafileCmd>(*this); }
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override;
  std::string GetEditorString() const override;
  // Empty when the fields can be written as a line; else the operator's message (for the editor).
  std::string Problem() const override;

  static bool Parse(const std::string& cmd, DatafileCommandRecord& out);

  DatafileCommandRecord record;

 private:
  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence
