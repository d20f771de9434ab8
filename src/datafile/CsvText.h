#pragma once
// Text rules of the data files: free text never breaks a line or a cell.
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::datafile {

inline constexpr const char* kLineEnd = "\r\n";

// Valid UTF-8 whatever comes in (a module's Latin-1 "\xB0" would make a UTF-8 reader refuse the whole
// file): bytes that are not UTF-8 become U+FFFD, control characters (CR, LF, TAB, DEL, C1) blanks.
std::string CleanText(std::string_view text);
// A cell of free text: cleaned, and quoted with doubled quotes when it holds a comma or a quote.
std::string CsvCell(std::string_view text);
// Always quoted (the comment row's form), quotes doubled.
std::string QuotedCell(std::string_view text);
// Lines without their ends; a UTF-8 byte order mark at the start is dropped, a final line end
// gives no empty last line.
std::vector<std::string> SplitLines(std::string_view content);
// The cells of a row: a cell that starts with a quote is quoted (quotes doubled inside), any other
// keeps its quotes as they are ("AC X\" (emu/Oe)" is a title of our own).
std::vector<std::string> SplitCsvCells(std::string_view line);
// Strips one trailing CR (lines read with getline).
std::string_view StripCr(std::string_view line);

}  // namespace sorbex::datafile
