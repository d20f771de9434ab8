#pragma once
// One raw result as the measurement run and the raw data file use it.
#include <array>
#include <string>

#include "ac/SorbexDataBlock.h"

namespace sorbex::ac {

inline constexpr int kMeasureTypeAc = 1;
inline constexpr int kMeasureTypeDc = 2;

// Point types 0 to 7.
inline constexpr std::array<const char*, 8> kPointTypeNames{"N", "B1", "T1", "B2", "C1", "C2", "B-", "C-"};
// The name of a point type; one outside 1 to 7 counts as 0.
inline const char* PointTypeName(int pointType) {
  return kPointTypeNames[pointType >= 1 && pointType <= 7 ? static_cast<std::size_t>(pointType) : 0];
}

struct TRawMeasureResults {
  double time = 0;  // bus time stamp, s
  int measureType = kMeasureTypeAc;
  int pointType = 0;
  double temperature = 0;
  double field = 0;
  double drive = 0;
  double frequency = 0;
  double gain = 0;
  double actualPosition = 0;
  double ch1_inPhase = 0;
  double ch1_quadrature = 0;
  double ch2_inPhase = 0;
  double ch2_quadrature = 0;
  double trim_ratio = 0;
  double trim_phase = 0;
  int null_status = 0;
  double maxSig = 0;
  double maxCal = 0;
  int harmonicMask = 0;
  std::array<THarmonicResult, kBlockHarmonics> h{};
};

}  // namespace sorbex::ac
