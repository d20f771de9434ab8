#pragma once
// What every two-dimensional table target does with a table it managed to read.
#include <cmath>
#include <cstdlib>

#include "tables/Table2d.h"

namespace sorbex::fuzz {

inline void Exercise(const tables::TTable2d& table) {
  using tables::E_Tbl2d;
  // A table that builds a command reads it back as the same table.
  for (int type : {0, 1}) {
    try {
      const std::string command = table.KelvraTableCmd(5, type);
      tables::TTable2d back;
      if (back.LoadFromKelvraCommand(command) != 5 || back.TCount() != table.TCount() ||
          back.BCount() != table.BCount()) {
        std::abort();
      }
      if (type == 0 && back.KelvraTableCommand(5) != command) std::abort();
    } catch (const E_Tbl2d&) {
    }
  }
  try {
    (void)table.SaveToText();
  } catch (const E_Tbl2d&) {
  }
  const double points[][2] = {{0, 0}, {1, 1}, {300, 10000}, {-5, -70000}, {2.5, 1e5}, {1e9, -1e9}};
  for (const auto& pt : points) {
    try {
      if (!std::isfinite(table.GridValueInterpolated(pt[0], pt[1]))) std::abort();
    } catch (const E_Tbl2d&) {
    }
  }
  if (table.TCount() >= 1 && table.TCount() <= tables::TTable2d::kMaxCount && table.BCount() >= 1 &&
      table.BCount() <= tables::TTable2d::kMaxCount) {
    for (int i = 0; i < table.TCount(); ++i) {
      try {
        const double t = table.RawTemperature(i);
        const double b = table.RawField(i < table.BCount() ? i : 0);
        if (!std::isfinite(table.GridValueInterpolated(t, b))) std::abort();
      } catch (const E_Tbl2d&) {
      }
    }
  }
}

}  // namespace sorbex::fuzz
