#pragma once
// A sequence command object: one option line of a host sequence, known to the host by its handle.
#include <cstdint>
#include <memory>
#include <string>

namespace sorbex::sequence {

class TSequenceCmd {
 public:
  explicit TSequenceCmd(std::int32_t handle) : meridanHandle(handle) {}
  virtual ~TSequenceCmd() = default;

  virtual std::unique_ptr<TSequenceCmd> Copy() const = 0;
  // cmd is the parameter text (the line less the command name and its blank). 0 success, 1 failure.
  virtual int ParseCommandString(const std::string& cmd) = 0;
  virtual std::string GetFileString() const = 0;
  virtual std::string GetEditorString() const = 0;
  // Empty when the command can be saved as a sequence line; else the operator's message. The
  // editors ask before they accept.
  virtual std::string Problem() const { return {}; }

  std::int32_t meridanHandle;
};

// The operations of a command kind that need no instance.
class SequenceCommandClass {
 public:
  virtual ~SequenceCommandClass() = default;
  // A new command: a copy of copyOf when given, else the class defaults.
  virtual std::unique_ptr<TSequenceCmd> Create(const TSequenceCmd* copyOf) const = 0;
  // Runs the command from a sequence; params is the whole line. Refusals release the hold themselves.
  virtual int RunSeqCmd(const std::string& params) = 0;
  virtual int AbortMeasure(int queryAbort) = 0;
  // Opens the kind's editor modally on the command; true when it closed with OK.
  virtual bool Edit(TSequenceCmd& command) = 0;
};

}  // namespace sorbex::sequence
