// Trim tables: frequency, ratio, phase triplets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tables/TableXY.h"

#include "config/CoilEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sorbex::tables::TTableXY ratio;
  sorbex::tables::TTableXY phase;
  const int result = sorbex::config::ParseTrimTable(text, ratio, phase);
  if (result < 0 || result > 2) std::abort();
  if (result != sorbex::config::kTrimOk) return 0;
  if (ratio.Count() < 1 || ratio.Count() != phase.Count()) std::abort();
  for (int i = 1; i <= ratio.Count(); ++i) {
    if (ratio.P(i).x != phase.P(i).x || !(ratio.P(i).y >= 0) || !std::isfinite(phase.P(i).y)) std::abort();
  }
  // Extreme frequencies may give no value, but never a value that is not finite.
  for (sorbex::tables::TTableXY* table : {&ratio, &phase}) {
    double y = 0;
    if (table->Interpret(table->P(1).x, y) == 0 && !std::isfinite(y)) std::abort();
  }
  return 0;
}
