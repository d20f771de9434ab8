#pragma once
// Row texts of the data file and the raw file (no line end).
#include <array>
#include <cstdint>
#include <string>

#include "ac/RawMeasureResults.h"
#include "datafile/DataLayout.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::datafile {

// Values from outside the measurement record that a data row carries.
struct RowContext {
  DataLayout layout;
  double signalScale = 25;                     // the AC module's pick-up signal scale
  double sampleCenter = dc::NotSetValue;       // the centre position (mm)
  double motorHeatsinkTemp = dc::NotSetValue;  // C
  double motorBoardTemp = dc::NotSetValue;     // C
};

// "100", "10", "1" (mV) for the gains 1, 10, 100.
inline const std::array<const char*, 3> RangeList = {"100", "10", "1"};
double RangeForGain(double gain);

// Phase of (re, im) in degrees in [-90, 270), NotSetValue when a part is unset or both are 0.
double PhaseDeg(const dc::TComplex& z);
// Motor lag of the motion amplitude.
double MotorLagDeg(const dc::TComplex& z);

// The temperature, field and chamber statuses (255 each without platform data).
struct PlatformStatuses {
  int temperature = 255;
  int field = 255;
  int chamber = 255;
};
PlatformStatuses StatusesFromPlatform(const dc::TMeasurementData& data);

std::string DatafileRow(const dc::TVsmMeasurement& m, const RowContext& context);
// "<comment>",<bus seconds, 3 decimals>
std::string CommentRow(const std::string& comment, double busSeconds);

using ac::TRawMeasureResults;

// Raw rows write every value as it is, NotSetValue included.
std::string RawDatafileRow(const TRawMeasureResults& r, std::int32_t rawMeasureNumber, const DataLayout& layout);

}  // namespace sorbex::datafile
