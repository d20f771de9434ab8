#pragma once
// A platform reading as the measurement record's data channels: 0 time stamp, 1 status word,
// 2 temperature, 3 field; the other channels not set.
#include "dc/VsmMeasurement.h"
#include "services/PlatformServices.h"

namespace sorbex::dc {

inline TFields FieldsOf(const services::PlatformSnapshot& snapshot) {
  TFields fields = NotSetFields();
  fields[0] = snapshot.timeStamp;
  fields[1] = snapshot.packedStatus;
  fields[2] = snapshot.temperature;
  fields[3] = snapshot.field;
  return fields;
}

}  // namespace sorbex::dc
