// XY calibration lists: the first byte picks the axis types, the rest is the list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tables/TableXY.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  sorbex::tables::TTableXY table(data[0] % 3, data[0] / 3 % 3);
  const std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
  table.Parse(list);
  if (table.Count() > sorbex::tables::TTableXY::kCapacity) std::abort();
  const int validated = table.Validate();
  const int n = table.Count();
  for (int k = 0; k <= n + 1; ++k) {
    // The points, the gaps between them and well outside the table.
    double x = 0;
    if (n > 0) {
      const double lo = table.P(1).x;
      const double hi = table.P(n).x;
      x = k == 0 ? lo - (hi - lo + 1) * 3 : k > n ? hi + (hi - lo + 1) * 3 : table.P(k).x;
      if (k > 0 && k < n) x = (x + table.P(k + 1).x) / 2;
    }
    double y = 0;
    const int smooth = table.Interpret(x, y);
    if (smooth == 0 && !std::isfinite(y)) std::abort();
    if (validated == 0 && n > 0 && smooth == -1) std::abort();
    const int linear = table.LinearInterpret(x, y);
    if (linear == 0 && !std::isfinite(y)) std::abort();
  }
  if (n > 0) table.Delete(1 + static_cast<int>(data[0]) % n);
  return 0;
}
