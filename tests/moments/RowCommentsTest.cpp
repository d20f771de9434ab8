/*
 * Checks ApplyRowComments, which rewrites a row's comment string in place and updates two values
 * the caller owns: the first-point flag, which controls when the sample offset is written, and a
 * pending touchdown position. Table rows cover each combination of offset, vantor and touchdown,
 * and a separate test calls the function twice to show the touchdown is reported only once.
 */
#include <gtest/gtest.h>

#include <string>

#include "dc/RowComments.h"
#include "dc/TComplex.h"

namespace sorbex::dc {
namespace {

// name becomes the generated test name, and firstPointAfter is the flag value expected after the
// call.
struct CommentCase {
  const char* name;
  std::string comment;
  bool vantor;
  double offset;
  bool firstPoint;
  double touchdown;
  std::string expected;
  bool firstPointAfter;
};

class RowCommentsTest : public ::testing::TestWithParam<CommentCase> {};

// After every call the touchdown must be NotSetValue, whether or not it was written.
TEST_P(RowCommentsTest, OffsetOnTheFirstRowAndAPendingTouchdownOnce) {
  const auto& c = GetParam();
  std::string comment = c.comment;
  bool firstPoint = c.firstPoint;
  double touchdown = c.touchdown;
  ApplyRowComments(comment, c.vantor, c.offset, firstPoint, touchdown);
  EXPECT_EQ(comment, c.expected);
  EXPECT_EQ(firstPoint, c.firstPointAfter);
  EXPECT_EQ(touchdown, NotSetValue);
}

// The rows show these rules. A set offset on the first point replaces any existing text and clears
// the flag. With vantor set, the offset is never written and the flag is kept, but a touchdown is
// still appended. A touchdown follows any existing text after a space.
INSTANTIATE_TEST_SUITE_P(
    Values, RowCommentsTest,
    ::testing::Values(
        CommentCase{"Nothing", "", false, NotSetValue, true, NotSetValue, "", true},
        CommentCase{"Offset", "", false, 1.25, true, NotSetValue, "sample offset = 1.25 mm", false},
        CommentCase{"OffsetReplacesText", "old", false, -0.5, true, NotSetValue, "sample offset = -0.5 mm", false},
        CommentCase{"NotFirstPoint", "kept", false, 1.25, false, NotSetValue, "kept", false},
        CommentCase{"Vantor", "", true, 1.25, true, NotSetValue, "", true},
        CommentCase{"Touchdown", "", false, NotSetValue, false, 12.345, "touchdown = 12.345 mm", false},
        CommentCase{"TouchdownAfterText", "note", false, NotSetValue, false, 3, "note touchdown = 3 mm", false},
        CommentCase{"Both", "", false, 0.1, true, 40.0625, "sample offset = 0.1 mm touchdown = 40.0625 mm", false},
        CommentCase{"VantorTouchdown", "", true, 0.1, true, 2, "touchdown = 2 mm", true}),
    [](const ::testing::TestParamInfo<CommentCase>& p) { return std::string(p.param.name); });

// The first call consumes the pending touchdown, so the second call sees NotSetValue and adds
// nothing.
TEST(RowCommentsTest, PendingTouchdownIsReportedOnce) {
  std::string first;
  std::string second;
  bool firstPoint = false;
  double touchdown = 20.5;
  ApplyRowComments(first, false, NotSetValue, firstPoint, touchdown);
  ApplyRowComments(second, false, NotSetValue, firstPoint, touchdown);
  EXPECT_EQ(first, "touchdown = 20.5 mm");
  EXPECT_EQ(second, "");
}

}  // namespace
}  // namespace sorbex::dc
