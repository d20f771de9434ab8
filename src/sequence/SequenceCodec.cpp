/*
 * Reads and writes the pieces of a sequence line. TokenReader walks a parameter text from left to
 * right, and each reader skips blanks and consumes its token. The free functions format numbers
 * and quoted text, split quoted item lists, and check text fields and line length before a line is
 * written.
 */
#include "sequence/SequenceCodec.h"

#include <cmath>

#include "platform/TextCodec.h"

namespace sorbex::sequence {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void TokenReader::SkipBlanks() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

// Looks ahead over blanks without moving pos_, so trailing blanks count as the end.
bool TokenReader::AtEnd() const {
  std::size_t p = pos_;
  while (p < text_.size() && IsBlank(text_[p])) ++p;
  return p >= text_.size();
}

std::string_view TokenReader::Word() {
  SkipBlanks();
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
  return text_.substr(start, pos_ - start);
}

std::optional<double> TokenReader::Number() {
  const std::string_view word = Word();
  if (word.empty()) return std::nullopt;
  return ParseNumber(word);
}

std::optional<std::int32_t> TokenReader::Integer() {
  const std::string_view word = Word();
  if (word.empty()) return std::nullopt;
  return ParseInteger(word);
}

std::optional<std::string> TokenReader::Text() {
  SkipBlanks();
  if (pos_ >= text_.size()) return std::nullopt;
  std::string_view token;
  if (text_[pos_] == '"') {
    const std::size_t close = text_.find('"', pos_ + 1);
    // An unclosed quote consumes the rest of the text, so any later reader sees the end.
    if (close == std::string_view::npos) {
      pos_ = text_.size();
      return std::nullopt;
    }
    token = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
  } else {
    token = Word();
  }
  // This applies to quoted tokens and words alike; the token is refused after it has been
  // consumed.
  for (char c : token) {
    if (IsLineBreak(c)) return std::nullopt;
  }
  return std::string(token);
}

std::optional<std::string> TokenReader::PeekText() const {
  // The copy is read, so this reader's pos_ does not move.
  TokenReader copy = *this;
  return copy.Text();
}

std::string FormatNumber(double value) { return platform::FormatG(value); }

std::string FormatInteger(std::int32_t value) { return std::to_string(value); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string NumberList(const std::vector<double>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += FormatNumber(values[i]);
  }
  return out;
}

std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  for (char c : text) {
    // Commas and blanks both separate, and runs of them give no empty items: "1,, 2" yields "1"
    // and "2".
    if (c == ',' || IsBlank(c)) {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

std::optional<std::vector<double>> NumberItems(const std::vector<std::string>& items) {
  if (items.empty()) return std::nullopt;
  std::vector<double> values;
  for (const std::string& item : items) {
    const auto v = ParseNumber(item);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

std::optional<double> ParseNumber(std::string_view text) { return platform::ParseDouble(text); }

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  const auto v = platform::ParseDouble(text);
  if (!v) return std::nullopt;
  // The fraction goes toward zero before the range check: "-2.7" gives -2, "2147483647.9" gives
  // 2147483647, and 2147483648 is refused.
  const double whole = std::trunc(*v);
  if (whole < -2147483648.0 || whole > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(whole);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string TextFieldProblem(std::string_view text, std::string_view fieldName) {
  for (char c : text) {
    if (c == '"' || IsLineBreak(c)) {
      return "The " + std::string(fieldName) + " cannot contain a double quote or a line break.";
    }
  }
  return {};
}

}  // namespace sorbex::sequence

namespace sorbex::sequence {

std::string LineLengthProblem(const std::string& line) {
  // The whole line counts, name included: a line of 1006 characters passes and one of 1007 returns
  // the message.
  if (line.size() <= kMaxSequenceLine) return {};
  return "The command is too long for a sequence line (" + std::to_string(line.size()) + " characters, at most " +
         std::to_string(kMaxSequenceLine) + ").";
}

}  // namespace sorbex::sequence
