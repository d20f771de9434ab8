#include "sim/instrument/SampleFile.h"

#include <numbers>

#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/FixedMoment.h"
#include "sim/instrument/IniReader.h"
#include "sim/instrument/Paramagnet.h"

namespace sorbex::sim::instrument {
namespace {

std::shared_ptr<const SampleModel> Fixed(IniReader& in) {
  double moment = 0, chiReal = 0, chiImag = 0;
  in.Number("MOMENT", moment, true);
  in.Number("CHI REAL", chiReal);
  in.Number("CHI IMAG", chiImag);
  return std::make_shared<FixedMoment>(moment, chiReal, chiImag);
}

std::shared_ptr<const SampleModel> Para(IniReader& in) {
  double massMg = 0, molarMass = 0, ions = 1, curie = 0;
  ParamagnetParameters p;
  in.Number("MASS", massMg, true);
  in.Number("MOLAR MASS", molarMass, true);
  in.Number("IONS PER FORMULA", ions);
  in.Number("CURIE CONSTANT", curie, true);
  in.Number("WEISS TEMPERATURE", p.weissK);
  in.Number("RELAXATION TIME", p.relaxationS);
  in.Number("ACTIVATION ENERGY", p.activationK);
  in.Number("ADIABATIC RATIO", p.adiabaticRatio);
  in.Check(massMg > 0, "MASS", "above 0", massMg);
  in.Check(molarMass > 0, "MOLAR MASS", "above 0", molarMass);
  in.Check(ions > 0, "IONS PER FORMULA", "above 0", ions);
  in.Check(p.relaxationS >= 0, "RELAXATION TIME", "0 or above", p.relaxationS);
  in.Check(p.adiabaticRatio >= 0 && p.adiabaticRatio <= 1, "ADIABATIC RATIO", "between 0 and 1", p.adiabaticRatio);
  if (molarMass > 0) p.curieEmuKPerOe = curie * massMg * 1e-3 / molarMass * ions;
  return std::make_shared<Paramagnet>(p);
}

std::shared_ptr<const SampleModel> Super(IniReader& in) {
  BeanParameters p;
  std::string geometry;
  in.Word("GEOMETRY", geometry, true);
  if (geometry == "CYLINDER") {
    p.geometry = BeanGeometry::kCylinder;
  } else if (geometry == "SLAB") {
    p.geometry = BeanGeometry::kSlab;
  } else if (!geometry.empty()) {
    in.Fail("GEOMETRY must be SLAB or CYLINDER, not \"" + geometry + "\"");
  }
  if (in.Has("VOLUME") || p.geometry == BeanGeometry::kSlab) {
    in.Number("VOLUME", p.volumeCm3, true);
  } else {
    double radius = 0, length = 0;
    in.Number("RADIUS", radius, true);
    in.Number("LENGTH", length, true);
    p.volumeCm3 = std::numbers::pi * radius * radius * length * 1e-3;
  }
  in.Number("DEMAGNETIZATION", p.demagnetization);
  in.Number("TC", p.criticalTemperatureK, true);
  in.Number("HSTAR0", p.penetrationFieldOe, true);
  in.Check(p.volumeCm3 > 0, "the volume", "above 0", p.volumeCm3);
  in.Check(p.demagnetization >= 0 && p.demagnetization < 1, "DEMAGNETIZATION", "at least 0 and below 1",
           p.demagnetization);
  in.Check(p.criticalTemperatureK > 0, "TC", "above 0", p.criticalTemperatureK);
  in.Check(p.penetrationFieldOe > 0, "HSTAR0", "above 0", p.penetrationFieldOe);
  return std::make_shared<BeanSuperconductor>(p);
}

SampleFileResult Load(IniReader& in) {
  SampleFileResult result;
  if (in.Errors().empty()) {
    std::string model;
    in.Word("MODEL", model, true);
    std::shared_ptr<const SampleModel> built;
    if (model == "FIXED") {
      built = Fixed(in);
    } else if (model == "PARAMAGNET") {
      built = Para(in);
    } else if (model == "SUPERCONDUCTOR") {
      built = Super(in);
    } else if (!model.empty()) {
      in.Fail("MODEL must be FIXED, PARAMAGNET or SUPERCONDUCTOR, not \"" + model + "\"");
    }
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
