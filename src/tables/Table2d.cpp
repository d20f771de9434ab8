/*
 * Holds a two-dimensional calibration table: temperature values, field values and one error per
 * pair, with the errors in a fixed grid of row stride kMaxCount. The table is filled from a file's
 * [Header]/[Data] text or from a Tbl2dHex or $Table2D command. It is written back as file text or
 * as either command. File loading passes temperatures and fields through
 * TMathFunction/BMathFunction and turns percent errors into fractions; saving goes back through
 * the Inv functions and percent. The commands carry the stored values unchanged. Each load starts
 * with Reset, and most failures throw E_Tbl2d.
 */
#include "tables/Table2d.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BoundedFile.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "tables/CommaText.h"

namespace sorbex::tables {

using platform::Format;
using platform::FormatG;

namespace {

// Message prefixes end in two blanks because the reason is appended right after them.
constexpr const char* kLoadError = "Error loading table.  ";
constexpr const char* kSaveError = "Error saving table.  ";
constexpr const char* kCommandError = "Error in table command.  ";
constexpr const char* kBuildError = "Error building table command.  ";

std::string CodeOf(const std::string& code) { return code.substr(0, 1); }

// Throws when the code's domain test fails or the result is not finite, so overflow counts too:
// code 5 with x = 1000 gives exp(1000) = inf and throws.
double Checked(bool ok, double value, const char* what, const std::string& code, double x) {
  if (!ok || !std::isfinite(value)) throw E_Tbl2d(Format("%s code %s cannot take %g", what, CodeOf(code), x));
  return value;
}


// A count that ParseInt32 rejects throws with the caller's prefix; its range is left to
// CheckCounts.
int ParseCount(const std::string& text, const char* context) {
  const auto n = platform::ParseInt32(text);
  if (!n) throw E_Tbl2d(std::string(context) + "Invalid count: " + text);
  return *n;
}

// A header field that would add, drop or cut items of a table command.
bool ShiftsItems(const std::string& field) {
  // An empty field would vanish between two joined blanks. A blank, tab or comma would split a
  // field, a quote would open a quoted item, and a semicolon ends a $Table2D command. Any of these
  // would move later items off their fixed positions.
  if (field.empty()) return true;
  for (char c : field) {
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"' || c == ';') return true;
  }
  return false;
}

}  // namespace

void TTable2d::Reset() {
  // Counts of -1 make CheckCounts fail, so a reset table that never got counts cannot be saved or
  // turned into a command.
  nTVals_ = -1;
  nBVals_ = -1;
  tMathCode_.clear();
  bMathCode_.clear();
  tDataChan_.clear();
  bDataChan_.clear();
  tRangeCode_.clear();
  bRangeCode_.clear();
  errTbl_.fill(0);
  tVals_.fill(0);
  bVals_.fill(0);
}

double TTable2d::MathFunction(const std::string& code, double x) {
  // Only the first character counts, so "2abc" acts as code 2; an empty code throws as undefined.
  // Codes 3 and 6 keep the sign: code 3 maps -4 to -2.
  const char c = code.empty() ? '\0' : code[0];
  constexpr const char* what = "Math Function";
  switch (c) {
    case '0': return Checked(true, x, what, code, x);
    case '1': return Checked(x != 0, 1 / x, what, code, x);
    case '2': return Checked(x > 0, std::log(x), what, code, x);
    case '3': return Checked(true, x >= 0 ? std::sqrt(x) : -std::sqrt(-x), what, code, x);
    case '4': return Checked(x > 0, std::log10(x), what, code, x);
    case '5': return Checked(true, std::exp(x), what, code, x);
    case '6': return Checked(true, x >= 0 ? x * x : -x * x, what, code, x);
    case '7': return Checked(true, std::pow(10.0, x), what, code, x);
    default: throw E_Tbl2d(Format("Math Function code %s not defined", CodeOf(code)));
  }
}

double TTable2d::MathFunctionInv(const std::string& code, double y) {
  // Each code undoes the same code of MathFunction. Code 2 (ln) is undone by exp, 3 (signed root)
  // by the signed square, 4 (log10) by 10^y, 5 (exp) by ln, 6 by the signed root and 7 (10^x) by
  // log10. For example, code 4 turns 2 back into 100.
  const char c = code.empty() ? '\0' : code[0];
  constexpr const char* what = "Inv Math Function";
  switch (c) {
    case '0': return Checked(true, y, what, code, y);
    case '1': return Checked(y != 0, 1 / y, what, code, y);
    case '2': return Checked(true, std::exp(y), what, code, y);
    case '3': return Checked(true, y >= 0 ? y * y : -y * y, what, code, y);
    case '4': return Checked(true, std::pow(10.0, y), what, code, y);
    case '5': return Checked(y > 0, std::log(y), what, code, y);
    case '6': return Checked(true, y >= 0 ? std::sqrt(y) : -std::sqrt(-y), what, code, y);
    case '7': return Checked(y > 0, std::log10(y), what, code, y);
    default: throw E_Tbl2d(Format("Inv Math Function code %s not defined", CodeOf(code)));
  }
}

void TTable2d::CheckCounts(const char* context) const {
  // Both counts must lie in 1..kMaxCount; a count still at Reset's -1 fails here.
  if (nTVals_ < 1 || nTVals_ > kMaxCount || nBVals_ < 1 || nBVals_ > kMaxCount) {
    throw E_Tbl2d(Format("%sThe counts must be 1 to 41 (T_Count %d, B_Count %d).", context, nTVals_, nBVals_));
  }
}

// ---- table file ----

namespace {

// Pairs a header key with the string member it fills, so one loop handles all six text fields.
struct InfoKey {
  const char* key;
  std::string TTable2d::*field;
};

}  // namespace

void TTable2d::LoadFromFile(const std::string& theFile) {
  Reset();
  std::string text;
  // A missing file gets its own message; any other read failure reports the reader's reason.
  if (const platform::ReadFileResult read = platform::ReadBoundedFile(theFile, text); !read) {
    if (read.error == platform::ReadFileError::Missing) {
      throw E_Tbl2d(std::string(kLoadError) + "Cannot read the file " + theFile + ".");
    }
    throw E_Tbl2d(std::string(kLoadError) + read.reason + ".");
  }
  LoadFromText(text);
}

void TTable2d::LoadFromText(const std::string& text) {
  Reset();
  const std::vector<std::string> lines = platform::SplitLines(text);

  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("[Header]") == std::string::npos) ++at;
  if (at == lines.size()) throw E_Tbl2d("Error loading table.  No [Header] section found.");

  const InfoKey texts[] = {
      {"INFO,T_Data_Channel:", &TTable2d::tDataChan_}, {"INFO,B_Data_Channel:", &TTable2d::bDataChan_},
      {"INFO,T_Math_Code:", &TTable2d::tMathCode_},    {"INFO,B_Math_Code:", &TTable2d::bMathCode_},
      {"INFO,T_Range_Code:", &TTable2d::tRangeCode_},  {"INFO,B_Range_Code:", &TTable2d::bRangeCode_},
  };
  const std::string tCountKey = "INFO,T_Count:";
  const std::string bCountKey = "INFO,B_Count:";
  // Each header line sets at most one value, text keys tried before counts. Lines matching no key
  // are skipped, and a repeated key keeps its last value.
  for (++at; at < lines.size() && lines[at].find("[Data]") == std::string::npos; ++at) {
    const std::string& line = lines[at];
    auto after = [&line](const std::string& key) -> std::optional<std::string> {
      const std::size_t pos = line.find(key);
      if (pos == std::string::npos) return std::nullopt;
      return line.substr(pos + key.size());
    };
    bool taken = false;
    for (const InfoKey& info : texts) {
      if (auto value = after(info.key)) {
        this->*info.field = *value;
        taken = true;
        break;
      }
    }
    if (taken) continue;
    if (auto value = after(tCountKey)) {
      nTVals_ = ParseCount(*value, kLoadError);
    } else if (auto bValue = after(bCountKey)) {
      nBVals_ = ParseCount(*bValue, kLoadError);
    }
  }
  // Reached only when the scan ran out of lines without a [Data] line; counts never given are
  // still -1 and fail CheckCounts.
  if (at == lines.size()) throw E_Tbl2d("Error loading table.  No [Data] section found.");
  CheckCounts(kLoadError);

  const std::size_t first = at + 2;  // after the column title line
  const auto needed = static_cast<std::size_t>(nTVals_ * nBVals_);
  // The first test keeps the unsigned subtraction from wrapping when the text ends right at
  // [Data].
  if (lines.size() < first || lines.size() - first < needed) {
    throw E_Tbl2d("Error loading table.  There are not enough data items.");
  }
  auto field = [&](std::size_t k, std::size_t f) {
    const std::string& line = lines[first + k];
    const std::vector<std::string> items = SplitCommaText(line);
    // A line needs at least three items; f picks the temperature (0), field (1) or error (2).
    const auto value = items.size() >= 3 ? platform::ParseDouble(items[f]) : std::nullopt;
    if (!value) throw E_Tbl2d(std::string(kLoadError) + "Invalid data line: " + line);
    return *value;
  };
  for (int i = 0; i < nTVals_; ++i) {
    tVals_[static_cast<std::size_t>(i)] = TMathFunction(field(static_cast<std::size_t>(i * nBVals_), 0));
  }
  for (int j = 0; j < nBVals_; ++j) {
    // The fields come from the first block's lines alone.
    bVals_[static_cast<std::size_t>(j)] = BMathFunction(field(static_cast<std::size_t>(j), 1));
  }
  for (int i = 0; i < nTVals_; ++i) {
    for (int j = 0; j < nBVals_; ++j) {
      // Errors are stored as fractions: 2.5 (%) becomes 0.025.
      errTbl_[static_cast<std::size_t>(i * kMaxCount + j)] = field(static_cast<std::size_t>(i * nBVals_ + j), 2) / 100;
    }
  }
}

void TTable2d::SaveToFile(const std::string& theFile) const {
  // SaveToText runs first, so a count or header failure throws before any write is attempted.
  if (!platform::WriteFileAtomically(theFile, SaveToText())) {
    throw E_Tbl2d(std::string(kSaveError) + "Cannot write the file " + theFile + ".");
  }
}

std::string TTable2d::SaveToText() const {
  CheckCounts(kSaveError);
  const std::pair<const char*, const std::string*> texts[] = {
      {"T_Data_Channel", &tDataChan_}, {"B_Data_Channel", &bDataChan_}, {"T_Math_Code", &tMathCode_},
      {"B_Math_Code", &bMathCode_},    {"T_Range_Code", &tRangeCode_},  {"B_Range_Code", &bRangeCode_},
  };
  std::string out;
  out += "[Header]\n";
  out += ";***Table2D CALIBRATION TABLE FILE FOR OSTREL KELVRA***\n";
  out += "TITLE,\n";
  out += "BYAPP,KelvraTable2D_u, 1.00, 0.0\n";
  for (const auto& [name, value] : texts) {
    // A line break would end the header line early and lose the rest of the value.
    if (value->find_first_of("\r\n") != std::string::npos) {
      throw E_Tbl2d(std::string(kSaveError) + "The " + name + " holds a line break.");
    }
    out += std::string("INFO,") + name + ":" + *value + "\n";
  }
  out += "INFO,T_Count:" + std::to_string(nTVals_) + "\n";
  out += "INFO,B_Count:" + std::to_string(nBVals_) + "\n";
  out += "DATATYPE, DATA, 1, 2, 3\n";
  out += "RECORDS, ALL_RECORDS\n";
  out += "[Data]\n";
  out += "Temperature (K),Field (Oe),Temperature Error (%)\n";
  // Writes the same row-per-pair layout LoadFromText reads, through RawTemperature and RawField,
  // with errors back in percent, eight significant digits each.
  for (int i = 0; i < nTVals_; ++i) {
    for (int j = 0; j < nBVals_; ++j) {
      out += FormatG(RawTemperature(i), 8) + "," + FormatG(RawField(j), 8) + "," +
             FormatG(ErrorElement(i, j) * 100, 8) + "\n";
    }
  }
  return out;
}

// ---- command forms ----

std::string TTable2d::CommandHeader(int idx) const {
  CheckCounts(kBuildError);
  const std::pair<const char*, const std::string*> fields[] = {
      {"T data channel", &tDataChan_}, {"B data channel", &bDataChan_}, {"T math code", &tMathCode_},
      {"B math code", &bMathCode_},    {"T range code", &tRangeCode_},  {"B range code", &bRangeCode_},
  };
  // With the command word as item 0, the index lands at item 1, the six fields at 2 to 7, the
  // counts at 8 and 9 and "#0" at 10. The values then start at item 11, as TakeHeader and both
  // parsers expect.
  std::string header = std::to_string(idx);
  for (const auto& [name, value] : fields) {
    if (ShiftsItems(*value)) {
      throw E_Tbl2d(std::string(kBuildError) + "The " + name + " \"" + *value +
                    "\" is empty or holds a blank, comma, quote or semicolon.");
    }
    header += " " + *value;
  }
  header += " " + std::to_string(nTVals_) + " " + std::to_string(nBVals_) + " #0";
  return header;
}

std::string TTable2d::KelvraTableCmd(int idx, int type) const {
  // Type 2 yields a placeholder remark instead of a table; only types 0 and 1 build one.
  if (type == 2) return "rem \"not coded yet\"";
  if (type != 0 && type != 1) throw E_Tbl2d("Unknown Table Type requested for KelvraTableCmd()");
  const std::string header = CommandHeader(idx);
  std::vector<double> values;
  // Values go in the order the parsers read them back: temperatures, fields, then errors row by
  // row, all as stored, so the errors stay fractions.
  for (int i = 0; i < nTVals_; ++i) values.push_back(tVals_[static_cast<std::size_t>(i)]);
  for (int j = 0; j < nBVals_; ++j) values.push_back(bVals_[static_cast<std::size_t>(j)]);
  for (int i = 0; i < nTVals_; ++i) {
    for (int j = 0; j < nBVals_; ++j) values.push_back(errTbl_[static_cast<std::size_t>(i * kMaxCount + j)]);
  }
  std::string out = (type == 0 ? "Tbl2dHex " : "$Table2D ") + header;
  // The hex values form one unseparated run of eight digits per float, so the parser sees them as
  // the single item 11; the decimal form puts a blank before each value.
  if (type == 0) out += " ";
  for (double v : values) {
    // Both forms are bounded by float range because the hex form packs each value as a 32-bit
    // float; the decimal form keeps five significant digits.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
      throw E_Tbl2d(std::string(kBuildError) + "The value " + FormatG(v) + " does not fit the table command.");
    }
    if (type == 0) {
      out += platform::FormatHex(std::bit_cast<std::uint32_t>(static_cast<float>(v)), 8, true);
    } else {
      out += " " + FormatG(v, 5);
    }
  }
  return out + ";";
}

int TTable2d::LoadFromKelvraCommand(std::string_view commandStr) {
  // The command word ends at the first blank, or at the first comma when there is no blank. It is
  // upper-cased and matched as a substring, so "$table2d" is recognised; any other word returns
  // -1.
  std::size_t end = commandStr.find(' ');
  if (end == std::string_view::npos) end = commandStr.find(',');
  const std::string word = platform::ToUpperAscii(commandStr.substr(0, end));
  if (word.find("$TABLE2D") != std::string::npos) return ParseDecimalCommand(commandStr);
  if (word.find("TBL2DHEX") != std::string::npos) return ParseHexCommand(commandStr);
  if (word.find("TBL2DUU") != std::string::npos) throw E_Tbl2d("UU Decoding not done yet!");
  return -1;
}

void TTable2d::TakeHeader(const std::vector<std::string>& items) {
  // Both callers have checked that the items reach index 10, so items 2 to 9 exist.
  tDataChan_ = items[2];
  bDataChan_ = items[3];
  tMathCode_ = items[4];
  bMathCode_ = items[5];
  tRangeCode_ = items[6];
  bRangeCode_ = items[7];
  nTVals_ = ParseCount(items[8], kCommandError);
  nBVals_ = ParseCount(items[9], kCommandError);
  CheckCounts(kCommandError);
}

namespace {

int ParseIndex(const std::string& item) {
  const auto idx = platform::ParseInt32(item);
  if (!idx) throw E_Tbl2d(std::string(kCommandError) + "Invalid table index: " + item);
  return *idx;
}

}  // namespace

int TTable2d::ParseHexCommand(std::string_view command) {
  const std::vector<std::string> items = SplitCommaText(command);
  // With too few items it returns -1 before Reset, leaving the table as it was.
  if (items.size() < 12) return -1;  // the values are item 11
  Reset();
  const int idx = ParseIndex(items[1]);
  TakeHeader(items);

  std::string_view text = items[11];
  std::size_t start = 0;
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  while (start < text.size() && !isHex(text[start])) ++start;
  text.remove_prefix(start);
  // Characters after the last full group of eight are ignored. For example, five values give 40
  // digits, and a trailing ';' makes 41, still 5 groups.
  const std::size_t groups = text.size() / 8;
  if (groups > static_cast<std::size_t>(kMaxCommandValues)) throw E_Tbl2d("Please increase this program's storeage");
  std::vector<double> values;
  values.reserve(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::string_view group = text.substr(g * 8, 8);
    const auto bits = platform::ParseHex32(group);
    if (!bits) {
      throw E_Tbl2d("Opps on" + std::string(text.substr(g * 8)));
    }
    // Each group is the bit pattern of a float; patterns for NaN or infinity are rejected.
    const float value = std::bit_cast<float>(*bits);
    if (!std::isfinite(value)) throw E_Tbl2d(std::string(kCommandError) + "Invalid number: " + std::string(group));
    values.push_back(static_cast<double>(value));
  }
  const auto needed = static_cast<std::size_t>(nTVals_ + nBVals_ + nTVals_ * nBVals_);
  // A wrong value count returns -1 after Reset and TakeHeader, so the table then holds the
  // command's header with zeroed values.
  if (values.size() != needed) return -1;
  std::size_t k = 0;
  for (int i = 0; i < nTVals_; ++i) tVals_[static_cast<std::size_t>(i)] = values[k++];
  for (int j = 0; j < nBVals_; ++j) bVals_[static_cast<std::size_t>(j)] = values[k++];
  for (int i = 0; i < nTVals_; ++i) {
    for (int j = 0; j < nBVals_; ++j) errTbl_[static_cast<std::size_t>(i * kMaxCount + j)] = values[k++];
  }
  return idx;
}

int TTable2d::ParseDecimalCommand(std::string_view command) {
  // Everything from the first ';' on is dropped.
  command = command.substr(0, command.find(';'));
  // A run of blanks becomes one comma; a run that holds a comma stays as it is.
  std::string normal;
  for (std::size_t p = 0; p < command.size();) {
    if (command[p] != ' ' && command[p] != ',') {
      normal += command[p++];
      continue;
    }
    const std::size_t start = p;
    while (p < command.size() && (command[p] == ' ' || command[p] == ',')) ++p;
    const std::string_view run = command.substr(start, p - start);
    // A trailing blank run becomes a final comma, which SplitCommaText turns into one extra empty
    // item that the at-least checks below let pass. A run such as " , , " keeps both commas and
    // yields an empty item.
    normal += run.find(',') == std::string_view::npos ? std::string(",") : std::string(run);
  }
  const std::vector<std::string> items = SplitCommaText(normal);
  // Below 11 items it returns -1 with the table untouched; items beyond the needed values are
  // ignored.
  if (items.size() < 11) return -1;
  Reset();
  const int idx = ParseIndex(items[1]);
  TakeHeader(items);
  const auto needed = static_cast<std::size_t>(nTVals_ + nBVals_ + nTVals_ * nBVals_);
  // Returning -1 here leaves the header just taken with zeroed values.
  if (items.size() < 11 + needed) return -1;
  std::size_t k = 11;
  auto next = [&]() {
    const std::string& item = items[k++];
    const auto value = platform::ParseDouble(item);
    if (!value) throw E_Tbl2d(std::string(kCommandError) + "Invalid number: " + item);
    return *value;
  };
  for (int i = 0; i < nTVals_; ++i) tVals_[static_cast<std::size_t>(i)] = next();
  for (int j = 0; j < nBVals_; ++j) bVals_[static_cast<std::size_t>(j)] = next();
  for (int i = 0; i < nTVals_; ++i) {
    for (int j = 0; j < nBVals_; ++j) errTbl_[static_cast<std::size_t>(i * kMaxCount + j)] = next();
  }
  return idx;
}

// ---- row accessors ----

double TTable2d::RawTemperature(int i) const {
  // The kMaxCount test guards the array even if the count were out of range; the result is the
  // stored value passed through TMathFunctionInv.
  if (i < 0 || i >= nTVals_ || i >= kMaxCount) throw E_Tbl2d(Format("Table row %d is outside the table", i));
  return TMathFunctionInv(tVals_[static_cast<std::size_t>(i)]);
}

double TTable2d::RawField(int j) const {
  if (j < 0 || j >= nBVals_ || j >= kMaxCount) throw E_Tbl2d(Format("Table column %d is outside the table", j));
  return BMathFunctionInv(bVals_[static_cast<std::size_t>(j)]);
}

double TTable2d::ErrorElement(int i, int j) const {
  if (i < 0 || i >= nTVals_ || i >= kMaxCount) throw E_Tbl2d(Format("Table row %d is outside the table", i));
  if (j < 0 || j >= nBVals_ || j >= kMaxCount) throw E_Tbl2d(Format("Table column %d is outside the table", j));
  // The error as a fraction, in the form LoadFromText stores it.
  return errTbl_[static_cast<std::size_t>(i * kMaxCount + j)];
}

}  // namespace sorbex::tables
