#include "dc/TableLookup.h"

namespace sorbex::dc {

int InterpretTable(const tables::TTableXY& table, bool linear, double x, double& y) {
  if (table.Sorted() || table.Count() < 2) {
    // Interpret and LinearInterpret write to the table only to sort it, which a sorted table
    // (or one of fewer than two points) never needs.
    auto& t = const_cast<tables::TTableXY&>(table);
    return linear ? t.LinearInterpret(x, y) : t.Interpret(x, y);
  }
  tables::TTableXY copy = table;
  return linear ? copy.LinearInterpret(x, y) : copy.Interpret(x, y);
}

}  // namespace sorbex::dc
