/*
 * Checks SplitCommaText against a table of texts and the items each must split into, one
 * parameterised test per case. The cases expect commas and runs of blanks, tabs, CR, LF or NUL to
 * separate items; empty items to be kept between commas and after a final comma, but not after a
 * final comma followed by blanks; quotes to group text, with doubled quotes giving one quote and
 * an unclosed quote running to the end; and semicolons to stay inside an item.
 */
#include "tables/CommaText.h"

#include <gtest/gtest.h>

namespace sorbex::tables {
namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> items;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << "[";
  for (char ch : c.text) {
    // Control characters print as a backslash and their decimal code, so a tab shows as \9 and the
    // NUL case stays readable in gtest's parameter output.
    if (static_cast<unsigned char>(ch) < ' ') {
      *os << "\\" << static_cast<int>(ch);
    } else {
      *os << ch;
    }
  }
  *os << "]";
}

class CommaTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommaTextTest, SplitsLikeTheHost) {
  EXPECT_EQ(SplitCommaText(GetParam().text), GetParam().items) << "text: [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}}, SplitCase{"1,2,3", {"1", "2", "3"}},
                      SplitCase{"1 2  3", {"1", "2", "3"}}, SplitCase{" 1 , 2 ,3 ", {"1", "2", "3"}},
                      SplitCase{"1,,2", {"1", "", "2"}}, SplitCase{"1, ,2", {"1", "", "2"}},
                      SplitCase{"1,2,", {"1", "2", ""}}, SplitCase{"1,2, ", {"1", "2"}},
                      SplitCase{",1", {"", "1"}}, SplitCase{"a\tb\r\nc", {"a", "b", "c"}},
                      SplitCase{"\"a b\",c", {"a b", "c"}}, SplitCase{"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
                      SplitCase{"\"open", {"open"}}, SplitCase{"x;y", {"x;y"}},
                      SplitCase{std::string("a\0b", 3), {"a", "b"}}));

}  // namespace
}  // namespace sorbex::tables
