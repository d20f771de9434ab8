// The host's decimal table command form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Table2dChecks.h"

// The input is prefixed with "$Table2D " to form the command. A return of -1 or an E_Tbl2d throw
// counts as rejected input, and only a loaded table reaches Exercise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string command = "$Table2D " + std::string(reinterpret_cast<const char*>(data), size);
  sorbex::tables::TTable2d table;
  try {
    if (table.LoadFromKelvraCommand(command) == -1) return 0;
  } catch (const sorbex::tables::E_Tbl2d&) {
    return 0;
  }
  sorbex::fuzz::Exercise(table);
  return 0;
}
