#pragma once
// TTable2d: a temperature-error correction over a grid of up to 41 temperatures and 41 fields,
// with its table file, the host's two table command forms and its interpolation.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::tables {

// Every error of a two-dimensional table.
class E_Tbl2d : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTable2d {
 public:
  static constexpr int kMaxCount = 41;
  static constexpr int kGridSize = kMaxCount * kMaxCount;
  // A full table in a command: both axes and the whole grid.
  static constexpr int kMaxCommandValues = 2 * kMaxCount + kGridSize;

  using TXYGridVals = std::array<double, kGridSize>;
  using TAxisVals = std::array<double, kMaxCount>;

  TTable2d() { Reset(); }

  // Counts -1, the six texts empty, every value 0.
  void Reset();

  void LoadFromFile(const std::string& theFile);
  void SaveToFile(const std::string& theFile) const;
  // The same, on the file's text.
  void LoadFromText(const std::string& text);
  std::string SaveToText() const;

  // Parses a host table command; returns the table index it carries, or -1 when it is not a
  // table command or lacks items. Invalid content raises E_Tbl2d.
  int LoadFromKelvraCommand(std::string_view commandStr);
  // The hexadecimal command for table index idx.
  std::string KelvraTableCommand(int idx) const { return KelvraTableCmd(idx, 0); }
  // Type 0 hexadecimal, 1 decimal, 2 not coded.
  std::string KelvraTableCmd(int idx, int type) const;

  // The interpolated error (a fraction) at raw T and B.
  double GridValueInterpolated(double tVal, double bVal) const;

  double TMathFunction(double val) const { return MathFunction(tMathCode_, val); }
  double TMathFunctionInv(double val) const { return MathFunctionInv(tMathCode_, val); }
  double BMathFunction(double val) const { return MathFunction(bMathCode_, val); }
  double BMathFunctionInv(double val) const { return MathFunctionInv(bMathCode_, val); }
  // The functions of a math code (its first character); E_Tbl2d for an undefined code and for a
  // value the function cannot take.
  static double MathFunction(const std::string& code, double x);
  static double MathFunctionInv(const std::string& code, double y);

  // Row accessors for the download: raw temperature of row i, raw field of column j, error (i, j).
  double RawTemperature(int i) const;
  double RawField(int j) const;
  double ErrorElement(int i, int j) const;

  // The fractional position of x in the ascending values v[0..n-1].
  static double FractionalIndex(const double* v, int n, double x);

  int TCount() const { return nTVals_; }
  int BCount() const { return nBVals_; }
  void SetTCount(int n) { nTVals_ = n; }
  void SetBCount(int n) { nBVals_ = n; }
  const std::string& TMathCode() const { return tMathCode_; }
  const std::string& BMathCode() const { return bMathCode_; }
  const std::string& TDataChannel() const { return tDataChan_; }
  const std::string& BDataChannel() const { return bDataChan_; }
  const std::string& TRangeCode() const { return tRangeCode_; }
  const std::string& BRangeCode() const { return bRangeCode_; }
  void SetTMathCode(std::string s) { tMathCode_ = std::move(s); }
  void SetBMathCode(std::string s) { bMathCode_ = std::move(s); }
  void SetTDataChannel(std::string s) { tDataChan_ = std::move(s); }
  void SetBDataChannel(std::string s) { bDataChan_ = std::move(s); }
  void SetTRangeCode(std::string s) { tRangeCode_ = std::move(s); }
  void SetBRangeCode(std::string s) { bRangeCode_ = std::move(s); }

  // Stored values: axes after their math function, errors as fractions at i * 41 + j.
  TAxisVals& Tvals() { return tVals_; }
  TAxisVals& Bvals() { return bVals_; }
  TXYGridVals& ErrTbl() { return errTbl_; }
  const TAxisVals& Tvals() const { return tVals_; }
  const TAxisVals& Bvals() const { return bVals_; }
  const TXYGridVals& ErrTbl() const { return errTbl_; }

 private:
  void CheckCounts(const char* context) const;
  std::string CommandHeader(int idx) const;
  int ParseHexCommand(std::string_view command);
  int ParseDecimalCommand(std::string_view command);
  // Sets the header fields from items 2 to 9 of a command with at least 11 items.
  void TakeHeader(const std::vector<std::string>& items);
  // Grid cell (r, c); cells outside the table continue the nearest edge linearly.
  double Cell(int r, int c) const;
  double Estimator(int which, int r, int c, double p, double q) const;

  TXYGridVals errTbl_{};
  TAxisVals tVals_{};
  TAxisVals bVals_{};
  int nTVals_ = -1;
  int nBVals_ = -1;
  std::string tMathCode_;
  std::string bMathCode_;
  std::string tDataChan_;
  std::string bDataChan_;
  std::string tRangeCode_;
  std::string bRangeCode_;
};

}  // namespace sorbex::tables
