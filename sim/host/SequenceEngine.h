#pragma once
// The host stand-in's sequence engine: runs a sequence file, one step a line, on the calling
// (user-interface) thread, pumping the dispatcher while it waits. Platform steps are the host's
// own; any other line belongs to the option, which parses and runs it and may hold the sequence.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/IOption.h"
#include "sim/host/HostStandIn.h"

namespace sorbex::sim {

enum class StepKind { Temperature, Field, Chamber, WaitTime, WaitTemperature, WaitField, Remark, Option };

struct SequenceStep {
  int line = 0;       // 1-based line number in the file
  std::string text;   // the line as written, without surrounding blanks
  StepKind kind = StepKind::Remark;
  std::vector<double> numbers;  // set point, rate, approach; seconds; chamber code; bound
};

// A platform line that is not well formed: "line 3: TEMP needs a temperature in K".
struct SequenceError {
  int line = 0;
  std::string reason;
  std::string Describe() const { return "line " + std::to_string(line) + ": " + reason; }
};

struct ParsedSequence {
  std::vector<SequenceStep> steps;
  std::vector<SequenceError> errors;
};

// Skips blank lines and lines starting with ';'. Every malformed platform line gives an error.
ParsedSequence ParseSequence(const std::string& text);

struct EngineSettings {
  // How long the engine waits for the option to release its hold before it gives up on the line.
  std::int64_t holdLimitMs = 4 * 3600 * 1000;
  // WAIT TEMP / WAIT FIELD without their own bound.
  std::int64_t stableLimitMs = 3600 * 1000;
  // An option line the option refuses stops the sequence instead of being skipped.
  bool stopOnRefusal = false;
};

enum class StepEvent { Started, Done, Aborted, Failed };  // Aborted: ended by the host's abort

struct StepReport {
  StepEvent event = StepEvent::Started;
  const SequenceStep* step = nullptr;
  std::string reason;  // for Failed
};

struct SequenceResult {
  bool completed = false;  // every line ran (refused option lines allowed when not stopping on them)
  bool aborted = false;
  std::vector<SequenceError> failures;  // parse errors, refused or failed lines
};

class SequenceEngine {
 public:
  using Reporter = std::function<void(const StepReport&)>;

  SequenceEngine(HostStandIn& host, host::IOption& option, EngineSettings settings = {});

  // User-interface thread. Refuses the whole text, running nothing, when a platform line is
  // malformed. The host reports a running sequence through GetMacroState while this runs.
  SequenceResult Run(const std::string& text, const Reporter& report = {});
  SequenceResult RunFile(const std::string& path, const Reporter& report = {});

  // The host's abort, on the user-interface thread as the host calls the option (a handler or
  // posted task that runs while the engine pumps). The option's current measurement is asked to
  // abort, and the sequence stops after the current line.
  void Abort();
  bool Running() const { return running_.load(); }

 private:
  std::optional<std::string> RunStep(const SequenceStep& step);
  std::optional<std::string> RunOptionLine(const SequenceStep& step);
  std::optional<std::string> WaitStable(bool temperature, std::int64_t limitMs);
  // Pumps the dispatcher for up to ms; false at deactivation.
  bool Pump(std::int64_t ms);
  std::int32_t HandleOf(const std::string& name) const;

  HostStandIn& host_;
  host::IOption& option_;
  EngineSettings settings_;
  std::atomic<bool> running_{false};
  std::atomic<bool> abort_{false};
  std::atomic<std::int32_t> currentHandle_{0};
};

}  // namespace sorbex::sim
