#pragma once
// Shared tables and helpers of the two-dimensional table tests.
#include <filesystem>
#include <string>

#include "tables/Table2d.h"

namespace sorbex::tables::test {

// Channels "1" and "2", codes "0", temperatures 2 and 10, fields 0 and 10000, errors 0, 0.01
// (row 0) and 0, -0.5 (row 1).
inline TTable2d TwoByTwo() {
  TTable2d t;
  t.SetTDataChannel("1");
  t.SetBDataChannel("2");
  t.SetTMathCode("0");
  t.SetBMathCode("0");
  t.SetTRangeCode("0");
  t.SetBRangeCode("0");
  t.SetTCount(2);
  t.SetBCount(2);
  t.Tvals()[0] = 2;
  t.Tvals()[1] = 10;
  t.Bvals()[0] = 0;
  t.Bvals()[1] = 10000;
  t.ErrTbl()[0] = 0;
  t.ErrTbl()[1] = 0.01;
  t.ErrTbl()[TTable2d::kMaxCount] = 0;
  t.ErrTbl()[TTable2d::kMaxCount + 1] = -0.5;
  return t;
}

inline constexpr const char* kTwoByTwoHex =
    "Tbl2dHex 1 1 2 0 0 0 0 2 2 #0 400000004120000000000000461C4000000000003C23D70A00000000BF000000;";
inline constexpr const char* kTwoByTwoDecimal = "$Table2D 1 1 2 0 0 0 0 2 2 #0 2 10 0 10000 0 0.01 0 -0.5;";

// A file path in a fresh folder of its own, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The message of the E_Tbl2d that f raises, or "(no error)".
template <typename F>
std::string Tbl2dError(F&& f) {
  try {
    f();
  } catch (const E_Tbl2d& e) {
    return e.what();
  }
  return "(no error)";
}

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace sorbex::tables::test
