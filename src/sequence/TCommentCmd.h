#pragma once
// The comment command ("SRX2CM"): a comment row in the data file.
#include <memory>
#include <string>

#include "sequence/CommandDefaults.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

class TCommentCmd final : public TSequenceCmd {
 public:
  static constexpr std::int32_t kDefaultHandle = -5;
  static constexpr const char* kName = "SRX2CM";

  explicit TCommentCmd(CommandDefaults defaults) : TSequenceCmd(kDefaultHandle), defaults_(std::move(defaults)) {}

  std::unique_ptr<TSequenceCmd> Copy() const override { return std::make_unique<TCommentCmd>(*this); }
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override;
  std::string GetEditorString() const override;
  // Empty when the comment can be written as a line; else the operator's message (for the editor).
  std::string Problem() const override;

  static bool Parse(const std::string& cmd, std::string& comment);

  std::string Comment = "Sequence Comment";

 private:
  CommandDefaults defaults_;
};

}  // namespace sorbex::sequence
