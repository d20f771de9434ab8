#pragma once
// A ferromagnet whose moment depends on the field's history: a Preisach plane (PreisachPlane.h)
// scaled by the saturation moment and the coercive field at the temperature,
//   Ms(T) = Ms0 (1 - (T/Tc)^2)^(1/2),   Hc(T) = Hc0 (1 - T/Tc),
// both 0 at and above the Curie temperature Tc, where the sample forgets its history (it cools
// back demagnetised, or magnetised along the field it cools in). The history follows every
// temperature and field the sample is told of (Respond and Follow), so the platform's ramps
// drive it. The AC response is the slope dM/dH of the present branch, chi' = dM/dH, with a small
// loss chi'' = loss x chi'.
#include <memory>
#include <mutex>

#include "sim/instrument/PreisachPlane.h"
#include "sim/instrument/SampleModel.h"

namespace sorbex::sim::instrument {

struct FerromagnetParameters {
  double saturationEmu = 0;         // Ms0, at 0 K
  double coerciveFieldOe = 0;       // Hc0, at 0 K
  double squareness = 0.8;          // Mr / Ms of the major loop, 0.2 to 0.99
  double curieTemperatureK = 0;     // Tc
  double lossRatio = 0.05;          // chi'' / chi'
};

class Ferromagnet final : public SampleModel {
 public:
  explicit Ferromagnet(const FerromagnetParameters& p);
  SampleResponse Respond(const SampleConditions& conditions) const override;
  void Follow(double temperatureK, double fieldOe) const override;
  std::string Describe() const override;

  // The truths at a temperature: the loop's saturation moment, its coercive field (where the
  // major loop's branches cross zero) and its remanence.
  double SaturationMoment(double temperatureK) const;
  double CoerciveField(double temperatureK) const;
  double Remanence(double temperatureK) const;
  const FerromagnetParameters& Parameters() const { return p_; }

 private:
  double NominalCoercive(double temperatureK) const;
  void MoveLocked(double temperatureK, double fieldOe) const;

  FerromagnetParameters p_;
  std::shared_ptr<const PreisachPlane> plane_;
  mutable std::mutex mutex_;
  mutable PreisachState state_;
  mutable bool above_ = false;  // at or above Tc at the last move
};

}  // namespace sorbex::sim::instrument
