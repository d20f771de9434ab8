/*
 * Builds the chamber status string from a temperature and two platform state codes, each code
 * mapped to a fixed phrase.
 */
#include "session/ChamberStatusText.h"

#include "platform/Format.h"

namespace sorbex::session {
namespace {

const char* TemperatureWord(int state) {
  switch (state) {
    case 0: return "Status Unknown, ";
    case 1: return "Stable, ";
    case 2: return "Tracking, ";
    case 5: return "Near, ";
    case 6: return "Chasing, ";
    case 7: return "PotOpp, ";
    case 10: return "Standby, ";
    case 13: return "Asleep, ";
    case 14: return "ImpCooling, ";
    // Codes not listed, such as 3, 4 or 8, give the invalid phrase.
    default: return "Status code invalid, ";
  }
}

const char* ChamberWord(int state) {
  switch (state) {
    case 0: return "Status Unknown";
    case 1: return "Purged and sealed";
    case 2: return "Vented and sealed";
    case 3: return "Sealed";
    case 4: return "Performing purge/seal routine";
    case 5: return "Performing vent/seal routine";
    case 6: return "Pre-HiVac";
    case 7: return "High Vacuum";
    case 8: return "Pumping continuously";
    case 9: return "Venting continuously";
    case 14: return "HiVac Error";
    case 15: return "General failure in gas control system";
    default: return "Status code invalid";
  }
}

}  // namespace

std::string ChamberStatusText(double temperature, int temperatureState, int chamberState, bool extendedPurge) {
  std::string text = extendedPurge ? "Performing extended purge operation...\r\n\r\n" : "";
  // Below 1.8 K it uses three decimals, otherwise two: 1.5 gives "1.500K, " and 300 gives
  // "300.00K, ".
  if (temperature > 0) text += platform::Format(temperature < 1.8 ? "%.3f" : "%.2f", temperature) + "K, ";
  text += TemperatureWord(temperatureState);
  // Example: 300, 1, 7, false gives "300.00K, Stable, High Vacuum". Each temperature phrase ends
  // with a comma and a space, ready for the chamber phrase.
  text += ChamberWord(chamberState);
  return text;
}

}  // namespace sorbex::session
