/*
 * Parses a coil file's two-dimensional table command and downloads it into the module as parameter
 * writes. The writes go in order: the table's name, the axis math codes and counts, then the
 * temperature axis, the field axis and the error grid. Each value is addressed by first writing
 * its row and column. A parse failure, a thrown exception, a refused write or a false answer from
 * keepGoing stops the download with -1.
 */
#include "temperature/MrTable.h"

#include <exception>

#include "ac/SorbexModule.h"
#include "platform/TextCodec.h"
#include "tables/Table2d.h"

namespace sorbex::temperature {
namespace {

constexpr int kTCount = 82;
constexpr int kBCount = 83;
constexpr int kTMath = 84;
constexpr int kBMath = 85;
constexpr int kRow = 87;
constexpr int kColumn = 88;
constexpr int kValue = 89;

int Download(ac::TSorbexModule& module, const tables::TTable2d& table, const std::string& serial,
             const std::function<bool()>& keepGoing) {
  const auto tMath = platform::ParseInt32(table.TMathCode());
  const auto bMath = platform::ParseInt32(table.BMathCode());
  const int nT = table.TCount();
  const int nB = table.BCount();
  // A math code that does not parse, or an empty axis, refuses the table before anything is
  // written to the module.
  if (!tMath || !bMath || nT < 1 || nB < 1) return -1;
  const auto write = [&](int param, double value) {
    if (module.SendSDO(param, value) != 0) return false;
    return !keepGoing || keepGoing();
  };
  if (module.SetTableName(2, "SORBEXMR" + serial) != 0) return -1;
  if (!write(kTMath, *tMath) || !write(kBMath, *bMath) || !write(kTCount, nT) || !write(kBCount, nB) ||
      !write(kColumn, 0)) {
    return -1;
  }
  // Temperatures go down column 0 (set just above) at rows 1..nT, field values along row 0 at
  // columns 1..nB, and the error grid at rows and columns from 1. With nT = 2 and nB = 3 the
  // download makes 34 writes after the name.
  for (int i = 1; i <= nT; ++i) {
    if (!write(kRow, i) || !write(kValue, table.RawTemperature(i - 1))) return -1;
  }
  if (!write(kRow, 0)) return -1;
  for (int j = 1; j <= nB; ++j) {
    if (!write(kColumn, j) || !write(kValue, table.RawField(j - 1))) return -1;
  }
  for (int i = 1; i <= nT; ++i) {
    for (int j = 1; j <= nB; ++j) {
      if (!write(kRow, i) || !write(kColumn, j) || !write(kValue, table.ErrorElement(i - 1, j - 1))) return -1;
    }
  }
  return 0;
}

}  // namespace

int LoadMRTable(ac::TSorbexModule& module, const std::string& text, const std::string& serial,
                const std::function<bool()>& keepGoing) {
  // The text comes from a file: a fault in it is a refused table, never an exception out of the
  // thermometer's start.
  try {
    tables::TTable2d table;
    if (table.LoadFromKelvraCommand(platform::ToUpperAscii(text)) < 0) return -1;
    return Download(module, table, serial, keepGoing);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace sorbex::temperature
