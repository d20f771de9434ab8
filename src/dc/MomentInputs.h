#pragma once
// What the moment computations read besides the measurement record, and what they report back.
#include <cstdint>
#include <string>
#include <vector>

#include "config/CoilCalibration.h"
#include "config/MotorCalibration.h"
#include "config/SorbexCalibration.h"
#include "dc/PhasorTrace.h"

namespace sorbex::dc {

// Read without a lock, as the run owns them while it measures. The coil's tables are interpreted
// in place; a loaded coil file leaves them validated, so reading them changes nothing.
struct MomentInputs {
  const config::TCoilCalibration& coil;
  const config::TMotorCalibration& motor;
  const config::TSorbexCalibration& sorbex;
  double debugTemperature = -1;  // "DEBUG TEMPERATURE": the AC image response's temperature when >= 0
  PhasorTrace trace{};
};

inline constexpr int kMomentComputed = 0;
inline constexpr int kMomentNotValid = 1;  // the record was not valid: nothing computed (DC only)
inline constexpr int kMomentRefused = 2;   // the moment is not usable: fValid cleared, reason given

// fMeasureStatus of a refused moment.
inline constexpr std::int32_t kStatusMomentUndefined = 10;   // zero or non-finite input, response or result
inline constexpr std::int32_t kStatusNoCalibrationSignal = 11;  // AC calibration signal too small

// Conditions the run reports once (warnings, level 1); the moment is still computed.
enum MomentNote : std::uint32_t {
  kNoteImageSkipped = 1,      // temperature or field not available: no image correction
  kNoteMotorMassesInvalid = 2,  // MASS_ARM + MASS_MAG not above 0: no motion amplitude correction
};

struct MomentOutcome {
  int result = kMomentComputed;
  std::string reason;       // why the moment was refused, in the operator's words
  std::uint32_t notes = 0;  // MomentNote bits
};

// The warning text of each note bit that is set.
std::vector<std::string> MomentNoteTexts(std::uint32_t notes);

// Remembers which notes a run has shown, so each is shown once.
class MomentNotices {
 public:
  // The texts of the notes not shown before.
  std::vector<std::string> Fresh(std::uint32_t notes);
  void Reset() { shown_ = 0; }

 private:
  std::uint32_t shown_ = 0;
};

}  // namespace sorbex::dc
