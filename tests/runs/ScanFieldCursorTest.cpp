// The sweep's scan fields: the cursor stops past the last one instead of reading beyond it.
#include <gtest/gtest.h>

#include "runs/ScanFieldCursor.h"

namespace sorbex::runs {
namespace {

TEST(ScanFieldCursorTest, AdvancesPastPassedFieldsAndStopsAtTheEnd) {
  struct Case {
    const char* name;
    std::vector<double> fields;
    bool up;
    double present;
    int index;                    // after AdvancePast
    std::optional<double> next;   // after AdvancePast
  };
  const Case cases[] = {
      {"up, none passed", {10, 20, 30}, true, 5, 1, 10},
      {"up, two passed", {10, 20, 30}, true, 25, 3, 30},
      {"up, past the last", {10, 20, 30}, true, 1000, 4, std::nullopt},
      {"down, one passed", {30, 20, 10}, false, 25, 2, 20},
      {"down, past the last", {30, 20, 10}, false, -5, 4, std::nullopt},
      {"empty list", {}, true, 5, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFieldCursor cursor(c.fields);
    cursor.AdvancePast(c.present, c.up);
    EXPECT_EQ(cursor.Index(), c.index);
    EXPECT_EQ(cursor.Next(), c.next);
    // Once past the last field, more sweeping changes nothing.
    cursor.AdvancePast(c.up ? 1e9 : -1e9, c.up);
    EXPECT_EQ(cursor.Index(), static_cast<int>(c.fields.size()) + 1);
    EXPECT_FALSE(cursor.Reached(c.up ? 1e9 : -1e9, c.up));
  }
}

}  // namespace
}  // namespace sorbex::runs
