#pragma once
// Stand-in commands that keep their parameter text as given, until each kind has its own class.
// Running one is refused, so a host sequence never waits on a command that cannot run.
#include <functional>
#include <string>

#include "sequence/TSequenceCmd.h"

namespace sorbex::sequence {

class TextCommand final : public TSequenceCmd {
 public:
  TextCommand(std::int32_t handle, std::string name, std::string displayName)
      : TSequenceCmd(handle), name_(std::move(name)), displayName_(std::move(displayName)) {}

  std::unique_ptr<TSequenceCmd> Copy() const override { return std::make_unique<TextCommand>(*this); }
  int ParseCommandString(const std::string& cmd) override;
  std::string GetFileString() const override { return name_ + " " + params_; }
  std::string GetEditorString() const override { return displayName_ + " " + params_; }

 private:
  std::string name_;
  std::string displayName_;
  std::string params_;
};

class TextCommandClass final : public SequenceCommandClass {
 public:
  // refuse is told the kind's name when a sequence tries to run a command of it.
  TextCommandClass(std::string name, std::string displayName, std::int32_t defaultHandle,
                   std::function<void(const std::string&)> refuse);
  std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const override;
  int RunSeqCmd(const std::string& params) override;
  int AbortMeasure(int) override { return 0; }
  bool Edit(TSequenceCmd&) override { return false; }

 private:
  std::string name_;
  std::string displayName_;
  std::int32_t defaultHandle_;
  std::function<void(const std::string&)> refuse_;
};

}  // namespace sorbex::sequence
