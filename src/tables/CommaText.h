#pragma once
// Splitting a "comma text": the item list of the host's table commands, of XY calibration lists
// and of the coilset thermometer's table.
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::tables {

// Items are separated by a comma or by blanks (any character up to ' ', tabs and line breaks
// included). Blanks around a comma belong to the separator; two commas with nothing between them
// give an empty item, and a comma at the very end gives a final empty item. An item that starts
// with '"' runs to the closing quote, with "" standing for one quote, so it may hold separators.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace sorbex::tables
