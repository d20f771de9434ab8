#pragma once
// The coilset thermometer's calibration table as the coil file gives it ("TABLE ix,a,b,#0 x,y,..."),
// parsed apart from its download so that a file's fault is told before any module write.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorbex::ac {
class TSorbexModule;
}

namespace sorbex::temperature {

struct ThermometerTable {
  int a = 0;
  int b = 0;
  std::vector<std::pair<double, double>> pairs;
};

// The module counts the pairs in one byte.
inline constexpr std::size_t kMaxThermometerPairs = 255;

// Nothing when the text does not start with "TABLE", has eight items or fewer, carries an
// unreadable number or more than kMaxThermometerPairs pairs. Any run of blanks, tabs or line
// breaks separates items, as a comma does.
std::optional<ThermometerTable> ParseThermometerTable(const std::string& text);

// Parses and downloads into table 1 under "SORBEX" + serial: 0, or 1 on a refused text or the
// first failing write.
int LoadThermometerTable(ac::TSorbexModule& module, const std::string& text, const std::string& serial);

}  // namespace sorbex::temperature
