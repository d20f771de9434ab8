#pragma once
// What a new command takes from the option: the names it shows, the variant, the current
// data-channel flags and the auto-centre settings. Taken when the command is made or parsed.
#include <cstdint>
#include <string>

namespace sorbex::sequence {

struct CommandDefaults {
  std::string displayName = "SORBEX";
  bool vantorMode = false;
  // The platform family is Tamrix (its temperature sweeps end at 50 K by default).
  bool tamrix = false;
  std::int32_t dataFlags = 0;
  double deltaTime = 0;         // settings DeltaTime
  double deltaTemperature = 0;  // settings DeltaTemp
  double deltaField = 0;        // settings DeltaField
  double motorAmplitude = 2;    // the motor file's default amplitude, mm
  // The AC module measures harmonics: the AC line then carries its harmonics token.
  bool harmonicsSupported = false;
};

}  // namespace sorbex::sequence
