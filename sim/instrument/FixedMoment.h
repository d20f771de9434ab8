#pragma once
// A moment that does not depend on temperature or field, with an optional constant linear
// susceptibility for AC checks.
#include <complex>

#include "sim/instrument/SampleModel.h"

namespace sorbex::sim::instrument {

class FixedMoment final : public SampleModel {
 public:
  // chi = chi' - i chi'' in the sign convention of SampleResponse (chi'' > 0 for loss).
  explicit FixedMoment(double momentEmu, double chiReal = 0, double chiImag = 0)
      : moment_(momentEmu), chiReal_(chiReal), chiImag_(chiImag) {}
  SampleResponse Respond(const SampleConditions& conditions) const override;
  std::string Describe() const override;

 private:
  double moment_;
  double chiReal_;
  double chiImag_;
};

}  // namespace sorbex::sim::instrument
