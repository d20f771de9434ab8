// sorbex table xy|2d: evaluates calibration tables from the command line, one number a line.
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "platform/BoundedFile.h"
#include "platform/TextCodec.h"
#include "tables/Table2d.h"
#include "tables/TableXY.h"

namespace sorbex::app {
namespace {

using platform::FormatG;

// Flushes standard output first so that values already printed come out before the message on
// standard error. The thrown CLI::RuntimeError(1) ends the command through CLI11 with exit code 1.
[[noreturn]] void Fail(const std::string& command, const std::string& message) {
  std::cout.flush();
  std::cerr << "sorbex table " << command << ": " << message << "\n";
  throw CLI::RuntimeError(1);
}

// Converts the texts in order and stops at the first one ParseDouble refuses, naming it. No texts
// give an empty vector.
std::vector<double> Numbers(const std::string& command, const std::vector<std::string>& texts) {
  std::vector<double> values;
  for (const std::string& text : texts) {
    const auto v = platform::ParseDouble(text);
    if (!v) Fail(command, "not a number: " + text);
    values.push_back(*v);
  }
  return values;
}

// One value a line, written as soon as it is found: a later refusal keeps the lines before it.
void Print(double value) { std::cout << FormatG(value, 17) << "\n"; }

// Filled by CLI11 from the xy subcommand. xType and yType hold the axis code that the
// CheckedTransformer maps an axis name to.
struct XyOptions {
  std::string listOrFile;
  std::vector<std::string> xs;
  int xType = tables::kAxisLinear;
  int yType = tables::kAxisLinear;
};

// Every X is parsed before the table is built, so a bad X fails before any output. Then the list
// is parsed, counted and validated, and only then interpolated.
void RunXy(const XyOptions& o) {
  std::string list = o.listOrFile;
  std::error_code ec;
  // An existing path names the file of the list (and is refused when it is no plain file).
  if (std::filesystem::exists(o.listOrFile, ec)) {
    // On success ReadBoundedFile replaces the list text with the file's contents. A path that does
    // not exist, or whose check sets ec, is taken as the list itself.
    if (const platform::ReadFileResult read = platform::ReadBoundedFile(o.listOrFile, list); !read) {
      Fail("xy", read.reason);
    }
  }
  const std::vector<double> xs = Numbers("xy", o.xs);
  tables::TTableXY table(o.xType, o.yType);
  if (table.Parse(list) != 0) {
    Fail("xy", "not a valid XY list (x, y pairs of numbers the axes can take, at most 256): " + list);
  }
  if (table.Count() == 0) Fail("xy", "the XY list has no points");
  if (table.Validate() != 0) Fail("xy", "the transformed x values of the list do not run in one direction");
  for (double x : xs) {
    double y = 0;
    // A refusal here stops the command, but the values for earlier X already stand on standard
    // output.
    if (table.Interpret(x, y) != 0) Fail("xy", "no value at x = " + FormatG(x, 17));
    Print(y);
  }
}

struct TwoDOptions {
  std::string file;
  std::vector<std::string> pairs;
};

// An odd count is refused before any number is parsed. The values then run T, B, T, B, so k steps
// by 2.
void RunTwoD(const TwoDOptions& o) {
  if (o.pairs.size() % 2 != 0) Fail("2d", "temperatures and fields come in pairs (T B)");
  const std::vector<double> values = Numbers("2d", o.pairs);
  tables::TTable2d table;
  try {
    // Loading errors come as exceptions and are turned into the command's failure message.
    table.LoadFromFile(o.file);
  } catch (const std::exception& e) {
    Fail("2d", e.what());
  }
  for (std::size_t k = 0; k < values.size(); k += 2) {
    double error = 0;
    try {
      error = table.GridValueInterpolated(values[k], values[k + 1]);
    } catch (const std::exception& e) {
      // The pair number is k / 2 + 1, so the pair starting at k = 4 is reported as pair 3.
      Fail("2d", "pair " + std::to_string(k / 2 + 1) + ": " + e.what());
    }
    Print(error);
  }
}

// The option structs are held by shared_ptr and captured by the callbacks, so the storage CLI11
// writes into outlives this function. require_subcommand(1) makes the user pick xy or 2d.
void AddTableCommands(CLI::App& app) {
  CLI::App* table = app.add_subcommand("table", "Evaluate calibration tables");
  table->require_subcommand(1);

  // Names are matched with case ignored and replaced by the axis code before the value is stored
  // in xType or yType.
  const std::map<std::string, int> axes{
      {"linear", tables::kAxisLinear}, {"log", tables::kAxisLog}, {"reciprocal", tables::kAxisReciprocal}};
  auto xy = std::make_shared<XyOptions>();
  CLI::App* xyCommand = table->add_subcommand("xy", "Interpolate an XY table (smooth) at each X");
  xyCommand->add_option("LIST-OR-FILE", xy->listOrFile, "A file holding the comma list, or the list itself")->required();
  // The first positional fills LIST-OR-FILE, and this vector takes every positional after it.
  xyCommand->add_option("X", xy->xs, "Where to evaluate")->required();
  xyCommand->add_option("--xtype", xy->xType, "x axis: linear (0), log (1) or reciprocal (2)")
      ->transform(CLI::CheckedTransformer(axes, CLI::ignore_case));
  xyCommand->add_option("--ytype", xy->yType, "y axis: linear (0), log (1) or reciprocal (2)")
      ->transform(CLI::CheckedTransformer(axes, CLI::ignore_case));
  xyCommand->callback([xy] { RunXy(*xy); });

  auto twoD = std::make_shared<TwoDOptions>();
  CLI::App* twoDCommand = table->add_subcommand("2d", "Interpolate a two-dimensional table file at each (T, B)");
  twoDCommand->add_option("FILE", twoD->file, "The table file")->required()->check(CLI::ExistingFile);
  twoDCommand->add_option("T B", twoD->pairs, "Temperature (K) and field (Oe) pairs")->required();
  twoDCommand->callback([twoD] { RunTwoD(*twoD); });
}

// A namespace-scope object, constructed during static initialisation, that hands AddTableCommands
// to Registrar.
const Registrar tableRegistrar(AddTableCommands);

}  // namespace
}  // namespace sorbex::app
