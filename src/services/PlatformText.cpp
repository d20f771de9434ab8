/*
 * Splits platform replies and commands into items, turns items into numbers, and narrows UTF-8
 * command text to one byte per character, with the reverse mapping for traces. Reply and command
 * splitting both stop at the first ";". ParseReply honours quotes, while CommandItems splits only
 * at blanks. IntegerItem builds on NumberItem.
 */
#include "services/PlatformText.h"

#include <cmath>
#include <algorithm>
#include <cstdint>

#include "platform/TextCodec.h"

namespace sorbex::services {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Example: n = 2 and reply "1.5, x ;7" is cut to "1.5, x ", split into "1.5" and "x", and gives
// 1.5, NotSetValue, NotSetValue; any n below 0 gives an empty vector.
std::vector<double> ParseReply(std::string_view reply, int n) {
  reply = reply.substr(0, reply.find(';'));
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  bool any = false;
  for (char ch : reply) {
    if (ch == '"') {
      quoted = !quoted;
      // Marking the item as begun lets a pair of quotes with nothing between them still yield an
      // empty item.
      any = true;
      continue;
    }
    if (!quoted && (ch == ',' || ch == ' ')) {
      if (any) items.push_back(item);
      item.clear();
      any = false;
      continue;
    }
    item += ch;
    any = true;
  }
  if (any) items.push_back(item);
  std::vector<double> values(static_cast<std::size_t>(std::max(n, -1) + 1), NotSetValue);
  for (std::size_t i = 0; i < values.size() && i < items.size(); ++i) {
    if (auto v = platform::ParseDouble(items[i])) values[i] = *v;
  }
  return values;
}

std::vector<std::string> CommandItems(std::string_view command) {
  command = command.substr(0, command.find(';'));
  std::vector<std::string> items;
  std::string item;
  for (char ch : command) {
    if (ch == ' ') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += ch;
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

std::optional<double> NumberItem(const std::vector<std::string>& items, std::size_t i) {
  if (i >= items.size()) return std::nullopt;
  return platform::ParseDouble(items[i]);
}

std::optional<std::int32_t> IntegerItem(const std::vector<std::string>& items, std::size_t i) {
  const auto v = NumberItem(items, i);
  // NaN fails the comparison and is refused, and so is -2147483648 itself; "-3.7" gives -3.
  if (!v || !(std::fabs(*v) < 2147483648.0)) return std::nullopt;
  return static_cast<std::int32_t>(std::trunc(*v));
}

std::string NarrowTo8Bit(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Example: "é" is C3 A9, so length is 2 and code is (0x03 << 6) | 0x29 = 0xE9, written as that
    // one byte; "€" decodes to 0x20AC and becomes "?".
    int length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    std::uint32_t code = length == 2 ? (b & 0x1FU) : length == 3 ? (b & 0x0FU) : (b & 0x07U);
    bool valid = length != 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (c & 0x3FU);
    }
    if (!valid) {
      out += '?';
      // Only one byte is skipped, so each byte of a broken sequence becomes its own "?".
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // Inverse of NarrowTo8Bit for characters up to 0xFF: byte 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace sorbex::services
