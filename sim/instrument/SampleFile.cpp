/*
 * Turns a sample file into a SampleModel. Model reads MODEL and dispatches to one reader per kind;
 * each reader takes its keys under a prefix that is empty at top level and "PART n:" inside a
 * composite. Readers record problems in the shared IniReader and mostly still return a model. Load
 * keeps that model only when the lookups and Finish leave no error, so callers get either a model
 * or error text. COMPOSITE is allowed only at top level and gathers consecutively numbered parts.
 */
#include "sim/instrument/SampleFile.h"

#include <numbers>

#include "platform/Format.h"
#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/CompositeSample.h"
#include "sim/instrument/Ferromagnet.h"
#include "sim/instrument/FixedMoment.h"
#include "sim/instrument/IniReader.h"
#include "sim/instrument/Paramagnet.h"

namespace sorbex::sim::instrument {
namespace {

// Composite parts are sought from PART 1 up to this number.
constexpr int kMaxParts = 8;

std::shared_ptr<const SampleModel> Fixed(IniReader& in, const std::string& at) {
  double moment = 0, chiReal = 0, chiImag = 0;
  // Only MOMENT is required; both chi components default to 0.
  in.Number(at + "MOMENT", moment, true);
  in.Number(at + "CHI REAL", chiReal);
  in.Number(at + "CHI IMAG", chiImag);
  return std::make_shared<FixedMoment>(moment, chiReal, chiImag);
}

std::shared_ptr<const SampleModel> Para(IniReader& in, const std::string& at) {
  double massMg = 0, molarMass = 0, ions = 1, curie = 0;
  ParamagnetParameters p;
  in.Number(at + "MASS", massMg, true);
  in.Number(at + "MOLAR MASS", molarMass, true);
  in.Number(at + "IONS PER FORMULA", ions);
  in.Number(at + "CURIE CONSTANT", curie, true);
  in.Number(at + "WEISS TEMPERATURE", p.weissK);
  in.Number(at + "RELAXATION TIME", p.relaxationS);
  in.Number(at + "ACTIVATION ENERGY", p.activationK);
  in.Number(at + "ADIABATIC RATIO", p.adiabaticRatio);
  in.Check(massMg > 0, at + "MASS", "above 0", massMg);
  in.Check(molarMass > 0, at + "MOLAR MASS", "above 0", molarMass);
  in.Check(ions > 0, at + "IONS PER FORMULA", "above 0", ions);
  in.Check(p.relaxationS >= 0, at + "RELAXATION TIME", "0 or above", p.relaxationS);
  in.Check(p.adiabaticRatio >= 0 && p.adiabaticRatio <= 1, at + "ADIABATIC RATIO", "between 0 and 1", p.adiabaticRatio);
  // Example: MASS 10 mg, MOLAR MASS 500 g/mol, 2 ions and CURIE CONSTANT 0.375 give 10e-3 / 500 =
  // 2e-5 mol, times 2 = 4e-5, times 0.375 = 1.5e-5 emu.K/Oe. The guard skips division by zero, for
  // which Check has already recorded an error.
  if (molarMass > 0) p.curieEmuKPerOe = curie * massMg * 1e-3 / molarMass * ions;
  return std::make_shared<Paramagnet>(p);
}

std::shared_ptr<const SampleModel> Super(IniReader& in, const std::string& at) {
  BeanParameters p;
  std::string geometry;
  // A missing GEOMETRY gives Word's required-key error and an empty string, so no second message
  // follows and p.geometry keeps its default.
  in.Word(at + "GEOMETRY", geometry, true);
  if (geometry == "CYLINDER") {
    p.geometry = BeanGeometry::kCylinder;
  } else if (geometry == "SLAB") {
    p.geometry = BeanGeometry::kSlab;
  } else if (!geometry.empty()) {
    in.Fail(at + "GEOMETRY must be SLAB or CYLINDER, not \"" + geometry + "\"");
  }
  // VOLUME wins whenever present, and a slab always needs it. Otherwise the cylinder's RADIUS and
  // LENGTH in mm are required.
  if (in.Has(at + "VOLUME") || p.geometry == BeanGeometry::kSlab) {
    in.Number(at + "VOLUME", p.volumeCm3, true);
  } else {
    double radius = 0, length = 0;
    in.Number(at + "RADIUS", radius, true);
    in.Number(at + "LENGTH", length, true);
    // The mm3 result is converted to cm3 by the factor 1e-3: radius 1 mm and length 5 mm give 15.7
    // mm3, or 0.0157 cm3.
    p.volumeCm3 = std::numbers::pi * radius * radius * length * 1e-3;
  }
  in.Number(at + "DEMAGNETIZATION", p.demagnetization);
  in.Number(at + "TC", p.criticalTemperatureK, true);
  in.Number(at + "HSTAR0", p.penetrationFieldOe, true);
  // This error is worded "the volume" because the value may come from VOLUME or from RADIUS and
  // LENGTH.
  in.Check(p.volumeCm3 > 0, "the volume", "above 0", p.volumeCm3);
  in.Check(p.demagnetization >= 0 && p.demagnetization < 1, at + "DEMAGNETIZATION", "at least 0 and below 1",
           p.demagnetization);
  in.Check(p.criticalTemperatureK > 0, at + "TC", "above 0", p.criticalTemperatureK);
  in.Check(p.penetrationFieldOe > 0, at + "HSTAR0", "above 0", p.penetrationFieldOe);
  return std::make_shared<BeanSuperconductor>(p);
}

std::shared_ptr<const SampleModel> Ferro(IniReader& in, const std::string& at) {
  FerromagnetParameters p;
  in.Number(at + "SATURATION MOMENT", p.saturationEmu, true);
  in.Number(at + "COERCIVE FIELD", p.coerciveFieldOe, true);
  in.Number(at + "SQUARENESS", p.squareness);
  in.Number(at + "CURIE TEMPERATURE", p.curieTemperatureK, true);
  in.Number(at + "LOSS RATIO", p.lossRatio);
  in.Check(p.saturationEmu > 0, at + "SATURATION MOMENT", "above 0", p.saturationEmu);
  in.Check(p.coerciveFieldOe > 0, at + "COERCIVE FIELD", "above 0", p.coerciveFieldOe);
  in.Check(p.squareness >= 0.2 && p.squareness <= 0.99, at + "SQUARENESS", "between 0.2 and 0.99", p.squareness);
  in.Check(p.curieTemperatureK > 0, at + "CURIE TEMPERATURE", "above 0", p.curieTemperatureK);
  in.Check(p.lossRatio >= 0 && p.lossRatio <= 1, at + "LOSS RATIO", "between 0 and 1", p.lossRatio);
  // The Ferromagnet is built only when the reader holds no error so far, counting errors from
  // earlier keys or parts; otherwise this returns null.
  if (!in.Errors().empty()) return nullptr;
  return std::make_shared<Ferromagnet>(p);
}

// One model of the file, its keys read after the prefix at ("" or "PART n:").
std::shared_ptr<const SampleModel> Model(IniReader& in, const std::string& at, bool part);

std::shared_ptr<const SampleModel> Composite(IniReader& in) {
  std::vector<std::shared_ptr<const SampleModel>> parts;
  for (int n = 1; n <= kMaxParts; ++n) {
    const std::string at = "PART " + std::to_string(n) + ":";
    // The loop stops at the first part number without a MODEL, so a file with PART 1 and PART 3
    // yields one part.
    if (!in.Has(at + "MODEL")) break;
    parts.push_back(Model(in, at, true));
  }
  // The composite is still built from fewer than two parts, or from null parts, but the error
  // recorded here makes Load drop it.
  if (parts.size() < 2) in.Fail(platform::Format("a composite sample needs sections [PART 1] and [PART 2] (up to [PART %d]), each with its MODEL", kMaxParts));
  return std::make_shared<CompositeSample>(std::move(parts));
}

std::shared_ptr<const SampleModel> Model(IniReader& in, const std::string& at, bool part) {
  std::string model;
  // A missing MODEL is already reported by Word as a required key, so the empty string skips the
  // message below.
  in.Word(at + "MODEL", model, true);
  if (model == "FIXED") return Fixed(in, at);
  if (model == "PARAMAGNET") return Para(in, at);
  if (model == "SUPERCONDUCTOR") return Super(in, at);
  if (model == "FERROMAGNET") return Ferro(in, at);
  // Inside a part, COMPOSITE falls through to the error, which then omits it from the list of
  // choices.
  if (model == "COMPOSITE" && !part) return Composite(in);
  if (!model.empty()) {
    in.Fail(at + "MODEL must be FIXED, PARAMAGNET, SUPERCONDUCTOR, FERROMAGNET" + (part ? "" : " or COMPOSITE") +
            ", not \"" + model + "\"");
  }
  return nullptr;
}

SampleFileResult Load(IniReader& in) {
  SampleFileResult result;
  if (in.Errors().empty()) {
    std::shared_ptr<const SampleModel> built = Model(in, "", false);
    // The model is kept only when Finish finds no error at all, so result.model and a non-empty
    // error never come together.
    if (in.Finish()) result.model = built;
  }
  result.error = in.ErrorText();
  return result;
}

}  // namespace

SampleFileResult LoadSampleFile(const std::string& path) {
  IniReader in(path);
  return Load(in);
}

SampleFileResult ParseSampleText(const std::string& text, const std::string& name) {
  IniReader in(text, name);
  return Load(in);
}

}  // namespace sorbex::sim::instrument
