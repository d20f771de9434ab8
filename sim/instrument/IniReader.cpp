/*
 * Wraps one settings-format text in typed lookups that report problems instead of throwing. The
 * constructors load and parse the text into list_ and collect parse problems into errors_. Each
 * reader then converts one key's value; when the key is missing or malformed it leaves the target
 * unchanged and appends a "name: message" line. Callers read the keys they know, run Check on the
 * results, then call Finish, which reports leftover keys and tells whether any error was
 * collected.
 */
#include "sim/instrument/IniReader.h"

#include <algorithm>
#include <cctype>

#include "config/ConfigFile.h"
#include "config/ConfigReporter.h"
#include "platform/BoundedFile.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::sim::instrument {
namespace {

// Routes the parser's reports into the reader's error list. Status lines of level 1 and above
// become errors, level 0 is dropped, and both box calls are ignored, so parsing never raises a
// dialog.
class Collect final : public config::ConfigReporter {
 public:
  explicit Collect(std::vector<std::string>& errors) : errors_(errors) {}
  void Status(int level, const std::string& text) override {
    if (level >= 1) errors_.push_back(text);
  }
  void ErrorBox(const std::string&) override {}
  void WarningBox(const std::string&) override {}

 private:
  std::vector<std::string>& errors_;
};

}  // namespace

// If the read fails, the constructor returns before Parse, so nothing is parsed and only the read
// error is recorded.
IniReader::IniReader(const std::string& path) : name_(config::BaseFileName(path)) {
  std::string text;
  // Bounded: a FIFO or a device named as a sample or description file must not hang the check.
  if (const platform::ReadFileResult read = platform::ReadBoundedFile(path, text); !read) {
    errors_.push_back(name_ + ": cannot read the file: " + read.reason);
    return;
  }
  Parse(text);
}

IniReader::IniReader(const std::string& text, const std::string& name) : name_(name) { Parse(text); }

// Collect holds a reference to errors_, so it lives only for this call.
void IniReader::Parse(const std::string& text) {
  Collect collect(errors_);
  config::ParseConfigText(text, name_, list_, collect);
}

// An empty value counts as absent, as it does in Text, so "KEY=" behaves like a missing key.
bool IniReader::Has(const std::string& key) const {
  const auto value = list_.Peek(key);
  return value && !value->empty();
}

void IniReader::Text(const std::string& key, std::string& target, bool required) {
  const auto value = list_.Find(key);
  // An empty value is treated as missing; a required key then yields "missing key <key>".
  if (!value || value->empty()) {
    if (required) Fail(platform::Format("missing key %s", key));
    return;
  }
  target = *value;
}

void IniReader::Word(const std::string& key, std::string& target, bool required) {
  std::string text;
  Text(key, text, required);
  if (text.empty()) return;
  // Makes later comparisons case-insensitive: "cylinder" becomes "CYLINDER". An empty or missing
  // value skips this and leaves target alone.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  target = text;
}

void IniReader::Seed(const std::string& key, std::uint64_t& target) {
  std::string text;
  Text(key, text);
  if (text.empty()) return;
  const auto number = platform::ParseInt64(text);
  // The text is parsed as signed 64-bit and negatives are rejected, so a seed runs from 0 to the
  // int64 maximum; "-1" gives "... must be a whole number from 0, not "-1"".
  if (!number || *number < 0) {
    Fail(platform::Format("%s must be a whole number from 0, not \"%s\"", key, text));
    return;
  }
  target = static_cast<std::uint64_t>(*number);
}

void IniReader::Number(const std::string& key, double& target, bool required) {
  std::string text;
  Text(key, text, required);
  if (text.empty()) return;
  const auto number = platform::ParseDouble(text);
  if (!number) {
    Fail(platform::Format("%s is not a number: \"%s\"", key, text));
    return;
  }
  target = *number;
}

void IniReader::Integer(const std::string& key, int& target, bool required) {
  std::string text;
  Text(key, text, required);
  if (text.empty()) return;
  const auto number = platform::ParseInt32(text);
  if (!number) {
    Fail(platform::Format("%s is not a whole number: \"%s\"", key, text));
    return;
  }
  target = *number;
}

void IniReader::Check(bool ok, const std::string& key, const std::string& what, double value) {
  // %g prints whole values exactly: a node of 200 gives "NODE must be a bus node from 1 to 127,
  // not 200".
  if (!ok) Fail(platform::Format("%s must be %s, not %g", key, what, value));
}

void IniReader::Fail(const std::string& message) { errors_.push_back(name_ + ": " + message); }

bool IniReader::Finish() {
  // Each entry TakeUnread returns becomes an "unknown key" error. The result is true only when
  // nothing at all was collected, including parse and lookup errors.
  for (const std::string& entry : list_.TakeUnread()) Fail("unknown key: " + entry);
  return errors_.empty();
}

std::string IniReader::ErrorText() const {
  std::string text;
  // Separates entries with newlines, with no trailing newline; the result is empty when there are
  // no errors.
  for (const std::string& e : errors_) text += (text.empty() ? "" : "\n") + e;
  return text;
}

}  // namespace sorbex::sim::instrument
