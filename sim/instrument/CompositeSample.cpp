/*
 * Presents several samples as one. Respond adds every part's moments, harmonics and
 * susceptibilities under the same conditions, Follow passes the temperature and field to each
 * part, and Describe joins the parts' texts. With no parts, Respond gives a default response and
 * Describe gives empty text.
 */
#include "sim/instrument/CompositeSample.h"

namespace sorbex::sim::instrument {

SampleResponse CompositeSample::Respond(const SampleConditions& conditions) const {
  SampleResponse sum;
  for (const auto& part : parts_) {
    const SampleResponse r = part->Respond(conditions);
    sum.dcMomentEmu += r.dcMomentEmu;
    sum.acMomentEmu += r.acMomentEmu;
    for (std::size_t k = 0; k < sum.harmonicsEmu.size(); ++k) sum.harmonicsEmu[k] += r.harmonicsEmu[k];
    sum.chiReal += r.chiReal;
    sum.chiImag += r.chiImag;
  }
  return sum;
}

void CompositeSample::Follow(double temperatureK, double fieldOe) const {
  for (const auto& part : parts_) part->Follow(temperatureK, fieldOe);
}

std::string CompositeSample::Describe() const {
  std::string text;
  // The " + " goes only between parts, so a single part's description is unchanged.
  for (const auto& part : parts_) text += (text.empty() ? "" : " + ") + part->Describe();
  return text;
}

}  // namespace sorbex::sim::instrument
