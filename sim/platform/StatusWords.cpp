/*
 * Turns the platform's numeric temperature, field and chamber codes into display words, builds a
 * one-line summary of a PlatformReading, and decides whether a reading is still changing. Codes
 * without a word are shown as their number.
 */
#include "sim/platform/StatusWords.h"

#include "platform/TextCodec.h"

namespace sorbex::sim {

std::string TemperatureStatusWord(std::int32_t status) {
  switch (status) {
    case 0: return "Unknown";
    case 1: return "Stable";
    case 2: return "Tracking";
    case 5: return "Near";
    case 6: return "Chasing";
    case 7: return "Pot operating";
    case 10: return "Standby";
    case 13: return "Asleep";
    case 14: return "Impedance cooling";
    // A code without a word shows its number, for example "Status 3".
    default: return "Status " + std::to_string(status);
  }
}

std::string FieldStatusWord(std::int32_t status) {
  switch (status) {
    case 1: return "Persistent";
    case 4: return "Holding (driven)";
    case 6: return "Charging";
    case 7: return "Discharging";
    // 9 to 15 are faults: 12 gives "Fault 12", while 8 gives "Status 8".
    default: return status >= 9 && status <= 15 ? "Fault " + std::to_string(status) : "Status " + std::to_string(status);
  }
}

std::string ChamberStateWord(std::int32_t state) {
  switch (state) {
    case 0: return "Unknown";
    case 1: return "Purged and sealed";
    case 2: return "Vented and sealed";
    case 3: return "Sealed";
    case 4: return "Purging";
    case 5: return "Venting";
    case 6: return "Pre-high-vacuum";
    case 7: return "High vacuum";
    case 8: return "Pumping continuously";
    case 9: return "Venting continuously";
    case 14: return "High-vacuum error";
    case 15: return "Gas-control failure";
    default: return "State " + std::to_string(state);
  }
}

std::string DescribeReading(const PlatformReading& r) {
  // The temperature uses three fixed decimals, while the field and pressure use FormatG; the
  // chamber shows both its number and its word.
  return "T " + platform::FormatFixed(r.temperature, 3) + " K " + TemperatureStatusWord(r.temperatureStatus) + " | H " +
         platform::FormatG(r.field) + " Oe " + FieldStatusWord(r.fieldStatus) + " | Chamber " +
         std::to_string(r.chamber) + " " + ChamberStateWord(r.chamber) + " | P " + platform::FormatG(r.pressure) +
         " torr";
}

bool Moving(const PlatformReading& r) {
  // Chamber states 4, 5 and 6 count as moving. Other states, including the fault states 14 and 15,
  // do not.
  const bool chamberMoving = r.chamber == 4 || r.chamber == 5 || r.chamber == 6;
  // Only temperature statuses 5 and 6 and field statuses 6 and 7 count as moving; for example,
  // temperature status 2 alone gives false.
  return r.temperatureStatus == 5 || r.temperatureStatus == 6 || r.fieldStatus == 6 || r.fieldStatus == 7 ||
         chamberMoving;
}

}  // namespace sorbex::sim
