#pragma once
// The data-file and comment command kinds: making commands and running a line.
#include <memory>
#include <optional>
#include <string>

#include "sequence/SequenceContext.h"
#include "sequence/TCommentCmd.h"
#include "sequence/TDatafileCmd.h"
#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

class DatafileCommandClass final : public SequenceCommandClass {
 public:
  explicit DatafileCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int) override { return 0; }
  bool Edit(TSequenceCmd&) override { return false; }

 private:
  std::shared_ptr<const SequenceContext> context_;
};

class CommentCommandClass final : public SequenceCommandClass {
 public:
  explicit CommentCommandClass(std::shared_ptr<const SequenceContext> context) : context_(std::move(context)) {}
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int) override { return 0; }
  bool Edit(TSequenceCmd&) override { return false; }

 private:
  std::shared_ptr<const SequenceContext> context_;
};

// A data-file name from a sequence as a path of this system: backslashes become slashes; a name
// with a drive letter or a network share has no meaning here and gives nothing.
std::optional<std::string> LocalDatafileName(const std::string& name);

}  // namespace sorbex::sequence
