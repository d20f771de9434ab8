// sorbex summary: what the demonstration recovered from its data files, next to the sample's
// truths. The loop's coercive field and saturation moment come from a DC file, the
// superconductor's transition (the midpoint of the chi' step) from an AC file; each is compared
// with the sample model at the conditions the rows were taken at, and the command fails when one
// is outside its tolerance.
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "InstrumentSetup.h"
#include "Validators.h"
#include "sim/analysis/DataColumns.h"
#include "sim/analysis/LoopEstimate.h"
#include "sim/analysis/TransitionEstimate.h"
#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/CompositeSample.h"
#include "sim/instrument/Ferromagnet.h"
#include "sim/instrument/SampleFile.h"

namespace sorbex::app {
namespace {

namespace analysis = sim::analysis;
namespace instrument = sim::instrument;

// Tolerances default to 2 % for the coercive field and the saturation moment, and to 0.5 K,
// absolute, for the transition. An empty dc or ac path skips that comparison.
struct SummaryOptions {
  std::string sample;
  std::string dc;
  std::string ac;
  double coercivePercent = 2;
  double saturationPercent = 2;
  double transitionK = 0.5;
};

// One line of the table: a recovered value, its truth, and whether the difference is within
// the tolerance (relative in percent, or absolute in the value's unit).
struct Comparison {
  std::string quantity;
  double recovered = 0;
  double truth = 0;
  double tolerance = 0;
  bool relative = true;
  std::string unit;

  // Relative rows give percent: recovered 102 against truth 100 is +2. A truth of 0 makes the
  // quotient infinite or NaN.
  double Difference() const { return relative ? 100 * (recovered - truth) / truth : recovered - truth; }
  // A NaN or infinite difference, as from a zero truth or a NaN value, never counts as within.
  bool Within() const { return std::isfinite(Difference()) && std::fabs(Difference()) <= tolerance; }
};

// A column in emu (or emu/Oe) whichever unit the file names; empty when it has neither.
std::vector<double> MomentColumn(const analysis::DataColumns& file, const std::string& head, const std::string& tail) {
  if (file.Has(head + "emu" + tail)) return file.Column(head + "emu" + tail);
  std::vector<double> values = file.Column(head + "Am2" + tail);
  // The Am2 column is scaled into emu: 0.002 Am2 becomes 2 emu.
  for (double& v : values) v *= 1000;
  return values;
}

// Averages values[k] only where used[k] is set and the value is finite, so used must be at least
// as long as values. With no value counted, the result is NaN.
double MeanOfUsed(const std::vector<double>& values, const std::vector<bool>& used) {
  double sum = 0;
  int n = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (used[k] && std::isfinite(values[k])) sum += values[k], ++n;
  }
  return n > 0 ? sum / n : std::nan("");
}

std::optional<analysis::DataColumns> OpenDataFile(const std::string& path) {
  std::string error;
  auto file = analysis::DataColumns::Load(path, error);
  // The load error is printed through Printable, and the empty optional tells the caller to stop.
  if (!file) std::cerr << Printable(error) << "\n";
  return file;
}

bool AddLoop(const SummaryOptions& o, const std::shared_ptr<const instrument::SampleModel>& sample,
             std::vector<Comparison>& table) {
  const auto magnet = instrument::FindSamplePart<instrument::Ferromagnet>(sample);
  if (!magnet) {
    std::cerr << "The sample " << o.sample << " has no ferromagnet to compare the loop of " << o.dc << " with\n";
    return false;
  }
  const auto file = OpenDataFile(o.dc);
  if (!file) return false;
  const std::vector<double> field = file->Column("Magnetic Field (Oe)");
  const std::vector<double> moment = MomentColumn(*file, "DC Moment (", ")");
  const std::vector<double> temperature = file->Column("Temperature (K)");
  if (field.empty() || moment.empty() || temperature.empty()) {
    std::cerr << o.dc << " lacks a column of the field, the DC moment or the temperature\n";
    return false;
  }
  // The loop estimate uses only the field and the moment; the temperature serves only to choose
  // the conditions of the model's truths.
  const analysis::LoopEstimate loop = analysis::EstimateLoop(field, moment);
  if (!loop.ok) {
    std::cerr << o.dc << ": " << loop.problem << "\n";
    return false;
  }
  // A row counts toward the mean temperature only when both its moment and its field are finite.
  std::vector<bool> used(moment.size());
  for (std::size_t k = 0; k < used.size(); ++k) used[k] = std::isfinite(moment[k]) && std::isfinite(field[k]);
  const double t = MeanOfUsed(temperature, used);
  // std::defaultfloat undoes the fixed format after this line, but the precision of 2 stays set on
  // std::cout for later output, such as the transition line.
  std::cout << "Loop: " << o.dc << ", at " << std::fixed << std::setprecision(2) << t << " K, field offset "
            << loop.fieldOffsetOe << " Oe\n"
            << std::defaultfloat;
  // The model's coercive field and saturation moment are evaluated at the mean temperature t and
  // compared in percent.
  table.push_back({"Coercive field", loop.coerciveOe, magnet->CoerciveField(t), o.coercivePercent, true, "Oe"});
  table.push_back(
      {"Saturation moment", loop.saturationEmu, magnet->SaturationMoment(t), o.saturationPercent, true, "emu"});
  return true;
}

bool AddTransition(const SummaryOptions& o, const std::shared_ptr<const instrument::SampleModel>& sample,
                   std::vector<Comparison>& table) {
  const auto superconductor = instrument::FindSamplePart<instrument::BeanSuperconductor>(sample);
  if (!superconductor) {
    std::cerr << "The sample " << o.sample << " has no superconductor to compare the transition of " << o.ac
              << " with\n";
    return false;
  }
  const auto file = OpenDataFile(o.ac);
  if (!file) return false;
  const std::vector<double> temperature = file->Column("Temperature (K)");
  // The names must match the file exactly, including the two spaces: "AC X'  (emu/Oe)", or else
  // "AC X'  (Am2/Oe)" scaled by 1000.
  const std::vector<double> chi = MomentColumn(*file, "AC X'  (", "/Oe)");
  const std::vector<double> drive = file->Column("AC Drive (Oe)");
  if (temperature.empty() || chi.empty() || drive.empty()) {
    std::cerr << o.ac << " lacks a column of the temperature, chi' or the drive\n";
    return false;
  }
  const analysis::TransitionEstimate step = analysis::EstimateTransition(temperature, chi);
  if (!step.ok) {
    std::cerr << o.ac << ": " << step.problem << "\n";
    return false;
  }
  std::vector<bool> used(chi.size());
  for (std::size_t k = 0; k < used.size(); ++k) used[k] = std::isfinite(chi[k]) && std::isfinite(temperature[k]);
  // The mean drive over rows with finite chi' and temperature is the field at which the model's
  // midpoint is taken, together with the lowest temperature the step reached.
  const double h = MeanOfUsed(drive, used);
  std::cout << "Transition: " << o.ac << ", drive " << h << " Oe, chi' from " << step.lowChi << " to "
            << step.highChi << " emu/Oe above " << step.lowestK << " K (Tc " << superconductor->CriticalTemperature()
            << " K)\n";
  // The transition is compared in kelvin, not in percent: recovered 9.2 K against truth 9.5 K is
  // -0.3, within the default 0.5.
  table.push_back({"Transition (chi' midpoint)", step.midpointK, superconductor->MidpointTemperature(h, step.lowestK),
                   o.transitionK, false, "K"});
  return true;
}

// Significant digits in the default float format: a precision of 6 prints 12.34567 as 12.3457.
std::string SummaryCell(double v, int precision) {
  std::ostringstream s;
  s << std::setprecision(precision) << v;
  return s.str();
}

int Summarise(const SummaryOptions& o) {
  if (o.dc.empty() && o.ac.empty()) {
    std::cerr << "Nothing to summarise: give --dc, --ac or both\n";
    return 1;
  }
  const instrument::SampleFileResult sample = instrument::LoadSampleFile(o.sample);
  if (!sample.model) {
    // The error gets a newline only when it lacks one, so none is doubled.
    std::cerr << sample.error << (sample.error.ends_with('\n') ? "" : "\n");
    return 1;
  }
  std::cout << "Sample: " << o.sample << ": " << sample.model->Describe() << "\n";
  std::vector<Comparison> table;
  // The loop is checked before the transition, and the first one that cannot be estimated ends the
  // command with 1 before any table is printed.
  if (!o.dc.empty() && !AddLoop(o, sample.model, table)) return 1;
  if (!o.ac.empty() && !AddTransition(o, sample.model, table)) return 1;
  // The header's widths of 32, 14, 14, 14 and 12 match the widths used for each row below.
  std::cout << std::left << std::setw(32) << "Quantity" << std::setw(14) << "Recovered" << std::setw(14) << "Truth"
            << std::setw(14) << "Difference" << std::setw(12) << "Tolerance" << "\n";
  int outside = 0;
  for (const Comparison& c : table) {
    // Relative rows show their difference and tolerance in %, absolute ones in the row's unit.
    const std::string unit = c.relative ? "%" : c.unit;
    std::ostringstream difference;
    // showpos signs the difference: +1.25 % for a relative row, -0.300 K for an absolute one.
    difference << std::showpos << std::fixed << std::setprecision(c.relative ? 2 : 3) << c.Difference() << " " << unit;
    std::cout << std::setw(32) << (c.quantity + " (" + c.unit + ")") << std::setw(14) << SummaryCell(c.recovered, 6)
              << std::setw(14) << SummaryCell(c.truth, 6) << std::setw(14) << difference.str() << std::setw(12)
              << (SummaryCell(c.tolerance, 3) + " " + unit) << (c.Within() ? "within" : "OUTSIDE") << "\n";
    if (!c.Within()) ++outside;
  }
  // Any row outside its tolerance makes the exit code 1, after every row has been printed.
  if (outside > 0) {
    std::cout << outside << " of " << table.size() << " recovered values outside their tolerance\n";
    return 1;
  }
  std::cout << "All " << table.size() << " recovered values within their tolerance\n";
  return 0;
}

void AddSummaryCommand(CLI::App& app) {
  auto o = std::make_shared<SummaryOptions>();
  CLI::App* summary = app.add_subcommand(
      "summary", "Recover a loop's coercive field and saturation moment and a superconductor's transition from data "
                 "files, next to the sample's truths");
  summary->add_option("--sample", o->sample, "The sample file the data were taken on")
      ->required()
      ->check(CLI::ExistingFile);
  // Neither --dc nor --ac is required by the parser; Summarise refuses only when both are missing.
  summary->add_option("--dc", o->dc, "A data file of DC rows holding a hysteresis loop")->check(CLI::ExistingFile);
  summary->add_option("--ac", o->ac, "A data file of AC rows sweeping through the superconductor's transition")
      ->check(CLI::ExistingFile);
  summary->add_option("--coercive-tolerance", o->coercivePercent, "Coercive field tolerance (%, default 2)")
      ->check(PositiveNumber());
  summary->add_option("--saturation-tolerance", o->saturationPercent, "Saturation moment tolerance (%, default 2)")
      ->check(PositiveNumber());
  summary->add_option("--transition-tolerance", o->transitionK, "Transition temperature tolerance (K, default 0.5)")
      ->check(PositiveNumber());
  summary->callback([o] {
    const int rc = Summarise(*o);
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}

const Registrar summaryRegistrar(AddSummaryCommand);

}  // namespace
}  // namespace sorbex::app
