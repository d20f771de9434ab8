/*
 * Keeps free text from breaking the CSV layout of the data files. CleanText turns any input into
 * valid UTF-8 with control characters blanked, and the cell builders use it. SplitCsvCells,
 * StripCr and SplitLines take rows apart again when a file is read.
 */
#include "datafile/CsvText.h"

#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence that s starts with (RFC 3629), 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto at = [s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = at(0);
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so no byte past the end is read. s is never empty because CleanText
  // passes text.substr(i) with i below its size. Example: E0 80 80 fails because 0x80 is below the
  // raised bound 0xA0.
  if (s.size() < n || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x80) {
      out += u < 0x20 || u == 0x7F ? ' ' : text[i];
      ++i;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) {
      // Only the lead byte is consumed, so each leftover byte gets its own replacement; E0 80 80
      // becomes three U+FFFD.
      out += kReplacement;
      ++i;
    } else {
      // n is 2 here, so text[i + 1] exists; 0xC2 followed by 0x80 to 0x9F is a C1 control, and its
      // two bytes become one blank.
      const bool c1Control = u == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (c1Control) {
        out += ' ';
      } else {
        out += text.substr(i, n);
      }
      i += n;
    }
  }
  return out;
}

std::string QuotedCell(std::string_view text) {
  std::string out = "\"";
  for (char c : CleanText(text)) {
    // Example: ab"c becomes "ab""c".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvCell(std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos) return CleanText(text);
  return QuotedCell(text);
}

std::vector<std::string> SplitCsvCells(std::string_view line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  bool atStart = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A quote opens quoting only as a cell's first character; after the closing quote the rest is
    // kept as plain text. Example: a,"b,""c""",d gives a, b,"c" and d. An empty line gives one
    // empty cell.
    if (atStart && c == '"') {
      quoted = true;
      atStart = false;
      continue;
    }
    atStart = false;
    if (quoted && c == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (!quoted && c == ',') {
      cells.push_back(std::move(cell));
      cell.clear();
      atStart = true;
      continue;
    }
    cell += c;
  }
  cells.push_back(std::move(cell));
  return cells;
}

std::string_view StripCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string> SplitLines(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  return platform::SplitLines(content);
}

}  // namespace sorbex::datafile
