/*
 * Turns a coil file's table text into numbers, then downloads it to the module.
 * ParseThermometerTable uppercases the text, splits it with Items, and reads the two header
 * integers and the x,y pairs. LoadThermometerTable sends nothing until that parse succeeds. It
 * then writes, by SDO, the table name, the two headers, the pair count and each pair.
 */
#include "temperature/ThermometerTable.h"

#include "ac/SorbexModule.h"
#include "platform/TextCodec.h"

namespace sorbex::temperature {
namespace {

// The module's table 1 download: pair count, the two header integers, then index, x and y.
constexpr int kPairCount = 72;
constexpr int kHeaderA = 73;
constexpr int kHeaderB = 74;
constexpr int kPairIndex = 76;
constexpr int kPairX = 77;
constexpr int kPairY = 78;

// The unsigned cast keeps bytes of 0x80 and above, such as UTF-8 text, out of the separators,
// while every control byte counts as one.
bool IsSeparator(char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; }

// Every run of separators is one separator, so three blanks or a tab never make an empty item.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  std::string current;
  bool inItem = false;
  for (const char c : text) {
    if (IsSeparator(c)) {
      if (inItem) items.push_back(std::move(current));
      current.clear();
      inItem = false;
    } else {
      current.push_back(c);
      inItem = true;
    }
  }
  if (inItem) items.push_back(std::move(current));
  return items;
}

}  // namespace

std::optional<ThermometerTable> ParseThermometerTable(const std::string& text) {
  const std::string upper = platform::ToUpperAscii(text);
  // The prefix is checked on the uppercased text, so "table" passes, but a leading blank fails.
  if (upper.rfind("TABLE", 0) != 0) return std::nullopt;
  const std::vector<std::string> items = Items(upper);
  if (items.size() <= 8) return std::nullopt;
  const auto a = platform::ParseInt32(items[2]);
  const auto b = platform::ParseInt32(items[3]);
  if (!a || !b) return std::nullopt;
  ThermometerTable table{*a, *b, {}};
  // Pairs begin at item 5, after TABLE, ix, a, b and the count item. For example, "TABLE 1,2,3,#0
  // 10,20,30,40" gives a=2, b=3 and the pairs (10,20) and (30,40).
  for (std::size_t i = 5; i + 1 < items.size(); i += 2) {
    const auto x = platform::ParseDouble(items[i]);
    const auto y = platform::ParseDouble(items[i + 1]);
    if (!x || !y) return std::nullopt;
    table.pairs.emplace_back(*x, *y);
  }
  if (table.pairs.size() > kMaxThermometerPairs) return std::nullopt;
  return table;
}

int LoadThermometerTable(ac::TSorbexModule& module, const std::string& text, const std::string& serial) {
  const auto table = ParseThermometerTable(text);
  if (!table) return 1;
  const auto n = static_cast<int>(table->pairs.size());
  if (module.SetTableName(1, "SORBEX" + serial) != 0) return 1;
  if (module.SendSDO(kHeaderA, table->a) != 0 || module.SendSDO(kHeaderB, table->b) != 0 ||
      module.SendSDO(kPairCount, n) != 0) {
    return 1;
  }
  // Pair indices sent to the module count from 1, while the vector counts from 0.
  for (int i = 1; i <= n; ++i) {
    const auto& [x, y] = table->pairs[static_cast<std::size_t>(i - 1)];
    if (module.SendSDO(kPairIndex, i) != 0 || module.SendSDO(kPairX, x) != 0 || module.SendSDO(kPairY, y) != 0) return 1;
  }
  return 0;
}

}  // namespace sorbex::temperature
