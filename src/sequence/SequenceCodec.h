#pragma once
// The text of the option's sequence lines: numbers in the system's locale-free form (15
// significant digits, "." always), integers, and text tokens that may be wrapped in double quotes.
// The format has no escapes, so a text field holding a double quote or a line break cannot be
// written; such fields are refused where they are entered.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::sequence {

// The longest sequence line the option writes and reads: the command name, its blank and up to
// 999 characters of parameters. The editors refuse longer lines and the host's parse refuses them
// rather than cutting them.
inline constexpr std::size_t kMaxSequenceLine = 7 + 999;

// Reads a parameter text from the front. Each reader consumes its token whether or not it converts.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}

  // A finite real.
  std::optional<double> Number();
  // A real with its fraction dropped toward zero, inside the 32-bit range.
  std::optional<std::int32_t> Integer();
  // A quoted token (up to the closing quote, which must be there) or a word up to the next blank.
  // A token holding a line break is refused.
  std::optional<std::string> Text();
  // The next token, when it is one, without consuming it.
  std::optional<std::string> PeekText() const;
  bool AtEnd() const;

 private:
  std::string_view Word();
  void SkipBlanks();

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string FormatNumber(double value);
std::string FormatInteger(std::int32_t value);
// The value in double quotes.
std::string Quoted(std::string_view text);
// Numbers joined by commas.
std::string NumberList(const std::vector<double>& values);

// The items of a quoted token list, split at commas and blanks, empty items dropped.
std::vector<std::string> SplitItems(std::string_view text);
// Every item a finite number and at least one: the list; else nothing.
std::optional<std::vector<double>> NumberItems(const std::vector<std::string>& items);
std::optional<double> ParseNumber(std::string_view text);
std::optional<std::int32_t> ParseInteger(std::string_view text);

// Case-insensitive: text starts with prefix.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Empty when text can be carried by a sequence line; else the operator's message, naming the field.
std::string TextFieldProblem(std::string_view text, std::string_view fieldName);

}  // namespace sorbex::sequence

namespace sorbex::sequence {

// Empty when line fits the shared limit; else the operator's message.
std::string LineLengthProblem(const std::string& line);

}  // namespace sorbex::sequence
