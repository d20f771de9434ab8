/*
 * Turns moment note bits into warning texts, and filters them so each note appears once per run
 * until Reset.
 */
#include "dc/MomentInputs.h"

namespace sorbex::dc {

std::vector<std::string> MomentNoteTexts(std::uint32_t notes) {
  std::vector<std::string> texts;
  if ((notes & kNoteImageSkipped) != 0) {
    texts.emplace_back("Sample temperature or field not available, moment not corrected for image currents");
  }
  if ((notes & kNoteMotorMassesInvalid) != 0) {
    texts.emplace_back(
        "Motor configuration: MASS_ARM + MASS_MAG is not above 0, motion amplitude not corrected for the motor masses");
  }
  return texts;
}

std::vector<std::string> MomentNotices::Fresh(std::uint32_t notes) {
  // With note 1 already shown, notes 3 give fresh 2, so only the motor-mass warning is returned.
  const std::uint32_t fresh = notes & ~shown_;
  shown_ |= notes;
  return MomentNoteTexts(fresh);
}

}  // namespace sorbex::dc
