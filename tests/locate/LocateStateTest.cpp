/*
 * Checks the take-once handover in LocateState. A pending row or touchdown is returned by one Take
 * call and then reads empty or NotSetValue, while the last data row survives both taking and
 * clearing.
 */
#include "locate/LocateState.h"

#include <gtest/gtest.h>

namespace sorbex::locate {
namespace {

TEST(LocateState, APendingRowIsTakenOnceAndStaysTheLastRow) {
  LocateState state;
  state.SetPendingLocateRow("row 1");
  EXPECT_EQ(state.TakePendingLocateRow(), "row 1");
  EXPECT_EQ(state.TakePendingLocateRow(), "");
  EXPECT_EQ(state.LastDataRow(), "row 1");
  // Clearing the pending row never loses the last row.
  state.ClearPendingLocateRow();
  EXPECT_EQ(state.LastDataRow(), "row 1");
}

TEST(LocateState, APendingTouchdownIsTakenOnce) {
  LocateState state;
  EXPECT_EQ(state.TakePendingTouchdown(), config::NotSetValue);
  state.SetPendingTouchdown(1.2);
  EXPECT_EQ(state.TakePendingTouchdown(), 1.2);
  EXPECT_EQ(state.TakePendingTouchdown(), config::NotSetValue);
}

}  // namespace
}  // namespace sorbex::locate
