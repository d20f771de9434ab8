// The two-dimensional table file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Table2dChecks.h"

// The whole input is the table file's text. A throw from LoadFromText means the text was rejected,
// and otherwise Exercise checks the loaded table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sorbex::tables::TTable2d table;
  try {
    table.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const sorbex::tables::E_Tbl2d&) {
    return 0;
  }
  sorbex::fuzz::Exercise(table);
  return 0;
}
