#pragma once
// The fields of the AC and DC measurement commands that the runs read. The command classes of the
// sequences hold one each; the windows and sequences hand a copy to a run, and a run works on its
// own copy, so that nothing changes under it.
#include <cstdint>
#include <vector>

namespace sorbex::runs {

// Fields shared by both commands.
struct MeasureCommandBase {
  std::int32_t MeasureType = 1;  // 0 continuous, otherwise a counted run of Repetitions
  std::int32_t DataFlags = 0;    // platform channels in the rows; the run adds the global flags
  std::int32_t QmapFlags = 0;
  std::int32_t interactive = 0;  // nonzero from an operator window, 0 from a sequence
  std::int32_t AutoCenter = 1;
  double fDeltaTime = 0;         // minutes
  double fDeltaTemperature = 0;  // K
  double fDeltaField = 0;        // Oe
  double Repetitions = 1;

  bool operator==(const MeasureCommandBase&) const = default;
};

struct AcMeasureCommand : MeasureCommandBase {
  std::vector<double> ScanAmplitudes{5};      // Oe
  std::vector<double> ScanFrequencies{4000};  // Hz
  std::int32_t ac_ScanType = 1;
  std::int32_t ac_durationMode = 0;  // 0 by time, 1 by cycles, 2 the longer of both
  double ac_duration = 1;            // s
  double ac_cycles = 100;
  std::int32_t ac_autorangeMode = 1;
  double ac_fixedGain = 1;
  std::int32_t ac_sequencing = 1;  // 1: amplitudes outer, frequencies inner
  std::int32_t ac_Nulling = 1;
  double ac_DrTargetPhase = 0;
  std::int32_t ac_measureMethod = 3;  // 1, 3 or 5 points
  std::int32_t ac_harmonics = 0;      // bit n-1 for harmonic n

  bool operator==(const AcMeasureCommand&) const = default;
};

struct DcMeasureCommand : MeasureCommandBase {
  double Amplitude = 2;  // mm; the motor file's default in practice
  double Frequency = 40;  // Hz
  double Duration = 1;    // s
  std::int32_t AutorangeMode = 1;
  double FixedGain = 1;

  bool operator==(const DcMeasureCommand&) const = default;
};

}  // namespace sorbex::runs
