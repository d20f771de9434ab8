#include "sim/host/SequenceEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::sim {
namespace {

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  // Splits on any whitespace; the keyword is tokens[0].
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

// Locale-free, the whole token, finite.
std::optional<double> Number(const std::string& token) {
  double v = 0;
  const char* end = token.data() + token.size();
  // from_chars ignores the locale and rejects a leading plus sign; the end check rejects trailing
  // text such as 12K, and isfinite rejects inf and nan.
  const auto [ptr, ec] = std::from_chars(token.data(), end, v);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The bound keeps a whole value inside int32 range when it is later cast for a host call.
bool Whole(double v) { return std::trunc(v) == v && std::fabs(v) < 1e6; }

std::string Trim(const std::string& s) {
  // Carriage returns are stripped too, so CRLF files parse like LF ones.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Fills step.numbers from the tokens after the keyword; the reason when one is wrong.
std::optional<std::string> ReadNumbers(SequenceStep& step, const std::vector<std::string>& tokens, std::size_t first,
                                       std::size_t least, const std::vector<std::string>& names) {
  const std::string& keyword = tokens[0];
  const std::size_t given = tokens.size() - first;
  // names holds one label per value the keyword takes, so names[given] is the first one missing:
  // TEMP alone gives TEMP needs a temperature in K.
  if (given < least) return keyword + " needs " + names[given];
  // Checked before any value is parsed, so TEMP 4 1 0 9 fails on the count rather than on a value.
  if (given > names.size()) return keyword + " takes at most " + std::to_string(names.size()) + " values";
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const auto v = Number(tokens[i]);
    if (!v) return keyword + ": \"" + tokens[i] + "\" is not a number (" + names[i - first] + ")";
    step.numbers.push_back(*v);
  }
  return std::nullopt;
}

std::optional<std::string> CheckStep(SequenceStep& step, const std::vector<std::string>& tokens) {
  // Keywords match in any case; the messages from ReadNumbers use the keyword as typed.
  const std::string keyword = platform::ToUpperAscii(tokens[0]);
  if (keyword == "TEMP") {
    step.kind = StepKind::Temperature;
    if (auto e = ReadNumbers(step, tokens, 1, 1, {"a temperature in K", "a rate in K/min", "an approach"})) return e;
    if (!(step.numbers[0] > 0)) return "TEMP: the temperature must be above 0 K";
    if (step.numbers.size() > 1 && !(step.numbers[1] > 0)) return "TEMP: the rate must be above 0 K/min";
    if (step.numbers.size() > 2 && !Whole(step.numbers[2])) return "TEMP: the approach must be a whole number";
    return std::nullopt;
  }
  if (keyword == "FIELD") {
    step.kind = StepKind::Field;
    if (auto e = ReadNumbers(step, tokens, 1, 1, {"a field in Oe", "a rate in Oe/s", "an approach"})) return e;
    // The field itself may be zero or negative; only its rate must be positive.
    if (step.numbers.size() > 1 && !(step.numbers[1] > 0)) return "FIELD: the rate must be above 0 Oe/s";
    if (step.numbers.size() > 2 && !Whole(step.numbers[2])) return "FIELD: the approach must be a whole number";
    return std::nullopt;
  }
  if (keyword == "CHAMBER") {
    step.kind = StepKind::Chamber;
    if (auto e = ReadNumbers(step, tokens, 1, 1, {"a chamber code"})) return e;
    if (!Whole(step.numbers[0]) || step.numbers[0] < 0) return "CHAMBER: the code must be a whole number";
    return std::nullopt;
  }
  if (keyword == "WAIT") {
    // A second token of TEMP or FIELD selects a stability wait with an optional bound; any other
    // second token is read as a time, so WAIT 5 waits five seconds and WAIT 5 7 fails on the
    // count.
    const std::string what = tokens.size() > 1 ? platform::ToUpperAscii(tokens[1]) : std::string();
    if (what == "TEMP" || what == "FIELD") {
      step.kind = what == "TEMP" ? StepKind::WaitTemperature : StepKind::WaitField;
      if (auto e = ReadNumbers(step, tokens, 2, 0, {"a bound in seconds"})) return e;
      if (!step.numbers.empty() && !(step.numbers[0] > 0)) return "WAIT " + what + ": the bound must be above 0 s";
      return std::nullopt;
    }
    step.kind = StepKind::WaitTime;
    if (auto e = ReadNumbers(step, tokens, 1, 1, {"a time in seconds, TEMP or FIELD"})) return e;
    // WAIT 0 is allowed and returns at once.
    if (step.numbers[0] < 0) return "WAIT: the time must not be negative";
    return std::nullopt;
  }
  // Only the whole token REM makes a remark; REMARK falls through to an option line.
  if (keyword == "REM") {
    step.kind = StepKind::Remark;
    return std::nullopt;
  }
  // Unknown keywords are not errors here: the option judges the line when it runs.
  step.kind = StepKind::Option;
  return std::nullopt;
}

}  // namespace

ParsedSequence ParseSequence(const std::string& text) {
  ParsedSequence parsed;
  std::istringstream in(text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    // Counted before the skip, so step and error numbers match the file's lines, blanks and
    // semicolon comments included.
    ++number;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    SequenceStep step;
    step.line = number;
    step.text = line;
    if (auto reason = CheckStep(step, Tokens(line))) {
      // The line is dropped and parsing goes on, so every bad line is reported at once.
      parsed.errors.push_back({number, *reason});
      continue;
    }
    parsed.steps.push_back(std::move(step));
  }
  return parsed;
}

SequenceEngine::SequenceEngine(HostStandIn& host, host::IOption& option, EngineSettings settings)
    : host_(host), option_(option), settings_(settings) {}

SequenceResult SequenceEngine::RunFile(const std::string& path, const Reporter& report) {
  // Binary mode keeps the bytes as they are; Trim removes a CR left at line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SequenceResult result;
    result.failures.push_back({0, "Unable to read the sequence file " + path});
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Run(text.str(), report);
}

SequenceResult SequenceEngine::Run(const std::string& text, const Reporter& report) {
  SequenceResult result;
  ParsedSequence parsed = ParseSequence(text);
  // A malformed line found hours into a run would waste them: refuse the file before it starts.
  if (!parsed.errors.empty()) {
    result.failures = std::move(parsed.errors);
    return result;
  }
  // Reset on entry, so an Abort made before Run does not carry into it.
  abort_.store(false);
  running_.store(true);
  // The platform's macro state reads running for the whole run, which the option can see through
  // GetMacroState.
  host_.SetMacroRunning(true);
  bool stopped = false;
  for (const SequenceStep& step : parsed.steps) {
    if (abort_.load()) break;
    if (report) report({StepEvent::Started, &step, {}});
    const std::optional<std::string> failure = RunStep(step);
    if (!failure) {
      // A step that returned because of Abort reports Aborted, not Done.
      if (report) report({abort_.load() ? StepEvent::Aborted : StepEvent::Done, &step, {}});
      continue;
    }
    if (report) report({StepEvent::Failed, &step, *failure});
    result.failures.push_back({step.line, *failure});
    // A failed platform or wait step always ends the run; a refused option line ends it only with
    // stopOnRefusal. E.g. two refused lines without that setting leave two failures and completed
    // still true.
    if (step.kind != StepKind::Option || settings_.stopOnRefusal) {
      stopped = true;
      break;
    }
  }
  host_.SetMacroRunning(false);
  running_.store(false);
  result.aborted = abort_.load();
  result.completed = !result.aborted && !stopped;
  return result;
}

void SequenceEngine::Abort() {
  abort_.store(true);
  // Zero means no option line is running, so only the flag is set.
  const std::int32_t handle = currentHandle_.load();
  if (handle == 0) return;
  std::int32_t value = 0;
  option_.AbortMeasurement(handle, 0, value);
}

bool SequenceEngine::Pump(std::int64_t ms) {
  // Checked before and after pumping, so a deactivation during the wait ends the step.
  if (platform::Services::Get().activation().Deactivated()) return false;
  platform::UiDispatcher().PumpWait(ms);
  return !platform::Services::Get().activation().Deactivated();
}

std::int32_t SequenceEngine::HandleOf(const std::string& name) const {
  for (const RegisteredMeasurement& m : host_.Measurements()) {
    // Names compare case-insensitively and the first match wins; 0 means none, as handles start at
    // 1.
    if (platform::ToUpperAscii(m.name) == platform::ToUpperAscii(name)) return m.handle;
  }
  return 0;
}

std::optional<std::string> SequenceEngine::RunStep(const SequenceStep& step) {
  const auto& n = step.numbers;
  // at gives an optional value or its default.
  auto at = [&](std::size_t i, double fallback) { return i < n.size() ? n[i] : fallback; };
  switch (step.kind) {
    case StepKind::Remark: return std::nullopt;
    case StepKind::Temperature: {
      // Defaults are 10 K/min and approach 0; the approach was checked to be whole, so the cast is
      // exact.
      double t = n[0], rate = at(1, 10);
      std::int32_t approach = static_cast<std::int32_t>(at(2, 0));
      if (host_.SetTemperature(t, rate, approach) != 0) return "the platform refused the temperature";
      return std::nullopt;
    }
    case StepKind::Field: {
      // Defaults are 100 Oe/s, approach 0 and mode 0.
      double field = n[0], rate = at(1, 100);
      std::int32_t approach = static_cast<std::int32_t>(at(2, 0)), mode = 0;
      if (host_.SetField(field, rate, approach, mode) != 0) return "the platform refused the field";
      return std::nullopt;
    }
    case StepKind::Chamber: {
      std::int32_t code = static_cast<std::int32_t>(n[0]);
      if (host_.SetChamber(code) != 0) return "the platform refused the chamber code";
      return std::nullopt;
    }
    case StepKind::WaitTime: {
      // E.g. WAIT 2.5 ends 2500 ms on; pumping in slices of at most 100 ms lets an Abort end the
      // wait within about that time, with no failure.
      const std::int64_t end = platform::MsClock() + static_cast<std::int64_t>(n[0] * 1000);
      while (platform::MsClock() < end) {
        if (abort_.load()) return std::nullopt;
        if (!Pump(std::min<std::int64_t>(end - platform::MsClock(), 100))) return "the option was deactivated";
      }
      return std::nullopt;
    }
    case StepKind::WaitTemperature:
    case StepKind::WaitField: {
      // A bound of 3.5 s gives 3500 ms; without one the settings' limit applies.
      const std::int64_t limit = n.empty() ? settings_.stableLimitMs : static_cast<std::int64_t>(n[0] * 1000);
      return WaitStable(step.kind == StepKind::WaitTemperature, limit);
    }
    case StepKind::Option: return RunOptionLine(step);
  }
  return std::nullopt;
}

std::optional<std::string> SequenceEngine::WaitStable(bool temperature, std::int64_t limitMs) {
  // Each pass reads before checking the deadline, so even a zero limit gets one reading.
  const std::int64_t end = platform::MsClock() + limitMs;
  for (;;) {
    double value = 0;
    std::int32_t status = 0, rc = 0;
    if (!temperature) {
      rc = host_.GetField(value, status);
      // The field counts as settled at status 1 or 4; the temperature only at 1.
      if (rc == 0 && (status == 1 || status == 4)) return std::nullopt;
    } else if (host_.TempSource() != 0) {
      // The temperature is redirected to the option: it says when it is stable.
      std::int32_t result = 0;
      // A failing option call counts as not yet stable, and the loop keeps polling.
      if (option_.GetTemperature(&value, &status, result) == host::kOk && status == 1) return std::nullopt;
    } else {
      rc = host_.GetTemperature(value, status);
      if (rc == 0 && status == 1) return std::nullopt;
    }
    if (abort_.load()) return std::nullopt;
    if (platform::MsClock() >= end) {
      // The seconds are truncated: a 2500 ms limit reads as 2 s.
      return std::string(temperature ? "the temperature" : "the field") + " was not stable within " +
             std::to_string(limitMs / 1000) + " s";
    }
    if (!Pump(std::min<std::int64_t>(end - platform::MsClock(), 200))) return "the option was deactivated";
  }
}

std::optional<std::string> SequenceEngine::RunOptionLine(const SequenceStep& step) {
  // The measurement name is the line's first token as written; the whole line goes to the option.
  const std::string name = step.text.substr(0, step.text.find_first_of(" \t"));
  const std::int32_t handle = HandleOf(name);
  if (handle == 0) return "no measurement named " + name + " is registered";
  std::int32_t command = 0;
  // The option's command for the measurement; 0 counts as none.
  if (option_.GetClassItem(handle, 0, 0, command) != host::kOk || command == 0) {
    return "the option gave no command for " + name;
  }
  std::int32_t value = -1;
  std::optional<std::string> failure;
  if (option_.ParseCommandString(handle, command, step.text, value) != host::kOk || value != 0) {
    failure = "the option refused the line";
  } else {
    // Published before the run so an Abort from another thread can reach this measurement.
    currentHandle_.store(handle);
    // Counted before the run, as the option may release the hold inside RunSequenceMeasurement.
    const int releasesBefore = host_.HoldReleases();
    value = -1;
    if (option_.RunSequenceMeasurement(handle, step.text, value) != host::kOk || value != 0) {
      failure = "the option did not run the line (" + std::to_string(value) + ")";
    }
    // The option holds the sequence while its measurement runs, and releases it when done.
    const std::int64_t end = platform::MsClock() + settings_.holdLimitMs;
    // The hold is waited out even when the run call failed, polling in slices of at most 50 ms.
    while (host_.Held()) {
      if (platform::MsClock() >= end) {
        failure = "the option held the sequence for more than " + std::to_string(settings_.holdLimitMs / 1000) + " s";
        break;
      }
      if (!Pump(std::min<std::int64_t>(end - platform::MsClock(), 50))) {
        failure = "the option was deactivated while holding the sequence";
        break;
      }
    }
    currentHandle_.store(0);
    // What the option posted before it released (its status lines) comes before the next line.
    Pump(0);
    // A second release would have let a later line start while this one still ran.
    if (const int releases = host_.HoldReleases() - releasesBefore; !failure && releases > 1) {
      failure = "the option released the hold " + std::to_string(releases) + " times";
    }
  }
  std::int32_t destroyed = 0;
  // Runs on every path past the command lookup, a refused line included; its answer is ignored.
  option_.DestroySeqCmd(handle, command, destroyed);
  return failure;
}

}  // namespace sorbex::sim
