#pragma once
// Texts of the platform command channel: the reply parser, the command items, 8-bit narrowing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/NotSetValue.h"

namespace sorbex::services {

using config::NotSetValue;

// n + 1 values from a reply: cut before its first ";", split at commas and blanks (a quoted item
// keeps its blanks); an item that is missing or not a number gives NotSetValue.
std::vector<double> ParseReply(std::string_view reply, int n);

// A command's items, split at blanks (runs of blanks count once); the command ends at its first ";".
std::vector<std::string> CommandItems(std::string_view command);
// Item i as a number, or nothing when it is missing or not a number.
std::optional<double> NumberItem(const std::vector<std::string>& items, std::size_t i);
// Item i as an integer, the fraction dropped; nothing when missing, not a number or out of range.
std::optional<std::int32_t> IntegerItem(const std::vector<std::string>& items, std::size_t i);

// The command as one byte per character: UTF-8 text decoded, each character above 255 (or a byte
// that is not valid UTF-8) replaced by "?".
std::string NarrowTo8Bit(std::string_view text);
// Bytes read as Latin-1, written as UTF-8 (for the trace).
std::string Latin1ToUtf8(std::string_view bytes);

bool StartsWith(std::string_view text, std::string_view prefix);

}  // namespace sorbex::services
