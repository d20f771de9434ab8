#pragma once
// Sample files: one model and its parameters in the settings-file grammar.
//
//   MODEL=FIXED           MOMENT (emu), CHI REAL, CHI IMAG (emu/Oe, optional)
//   MODEL=PARAMAGNET      MASS (mg), MOLAR MASS (g/mol), IONS PER FORMULA, CURIE CONSTANT
//                         (emu.K/(Oe.mol) per ion), WEISS TEMPERATURE (K), RELAXATION TIME (s),
//                         ACTIVATION ENERGY (K), ADIABATIC RATIO
//   MODEL=SUPERCONDUCTOR  GEOMETRY (SLAB or CYLINDER), RADIUS and LENGTH (mm, cylinder) or
//                         VOLUME (cm3), DEMAGNETIZATION, TC (K), HSTAR0 (Oe)
#include <memory>
#include <string>

#include "sim/instrument/SampleModel.h"

namespace sorbex::sim::instrument {

struct SampleFileResult {
  std::shared_ptr<const SampleModel> model;  // null on error
  std::string error;                         // one problem per line
};

SampleFileResult LoadSampleFile(const std::string& path);
SampleFileResult ParseSampleText(const std::string& text, const std::string& name);

}  // namespace sorbex::sim::instrument
