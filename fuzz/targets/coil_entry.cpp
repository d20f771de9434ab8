// Coil calibration entries: one number or temperature, value pairs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NullReporter.h"
#include "config/CoilEntry.h"

// The input is the entry text after the key "Tau_C1=". It must come back either as NotSetValue
// with an empty table and exactly one message, or as a finite value with at least one table point
// and no message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  NullReporter report;
  sorbex::tables::TTableXY table;
  const double value = sorbex::config::ParseCoilEntry("Tau_C1=", text, table, report);
  if (value == sorbex::config::NotSetValue) {
    if (table.Count() != 0 || report.messages != 1) std::abort();
  } else if (!std::isfinite(value) || table.Count() < 1 || report.messages != 0) {
    std::abort();
  }
  return 0;
}
