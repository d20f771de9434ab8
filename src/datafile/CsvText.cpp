#include "datafile/CsvText.h"

#include "platform/TextCodec.h"

namespace sorbex::datafile {

std::string CleanText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

std::string QuotedCell(std::string_view text) {
  std::string out = "\"";
  for (char c : CleanText(text)) {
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

std::string_view StripCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string> SplitLines(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  return platform::SplitLines(content);
}

}  // namespace sorbex::datafile
