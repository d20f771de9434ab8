/*
 * Splits text into items one at a time, consuming the separator after each item before the next
 * begins. For example, ` a, "b""c" ,,d` gives a, b"c, an empty item and d.
 */
#include "tables/CommaText.h"

namespace sorbex::tables {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        // An unclosed quote runs the item to the end of the text.
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // Only a comma that is the very last character adds the empty item. "a," gives a and an
      // empty item, but "a, " gives only a, because the blank is skipped as separator.
      if (p + 1 == n) items.emplace_back();
      do {
        ++p;
      } while (p < n && IsBlank(text[p]));
    }
  }
  return items;
}

}  // namespace sorbex::tables
