/*
 * Holds the oven module's fixed parameter dictionary and maps an oven state code to the
 * temperature state the host is shown.
 */
#include "temperature/OvenDictionary.h"

#include <array>

namespace sorbex::temperature {
namespace {

using bus::SdoEntry;

// Each entry starts with the parameter number that the oven_param constants name; the entry with
// -1 closes the list and is counted among the 36.
constexpr std::array<SdoEntry, 36> kTable{{
    {1, 0x1008, 0, 11, 0},   {2, 0x1009, 0, 11, 0},   {3, 0x100A, 0, 11, 0},   {4, 0x2000, 0, 5, 0},
    {5, 0x2003, 0, 5, 0},    {6, 0x5FFF, 1, 7, 0},    {192, 0x6000, 1, 8, 1},  {193, 0x6000, 2, 8, 1},
    {194, 0x6000, 3, 5, 0},  {195, 0x6000, 4, 5, 0},  {196, 0x6001, 1, 8, 1},  {197, 0x6001, 2, 8, 1},
    {198, 0x6001, 5, 6, 0},  {199, 0x6002, 1, 5, 0},  {200, 0x6002, 2, 8, 1},  {201, 0x6002, 3, 8, 1},
    {202, 0x6003, 1, 8, 1},  {203, 0x6003, 2, 8, 1},  {204, 0x6003, 3, 8, 1},  {205, 0x6003, 4, 8, 1},
    {206, 0x6005, 1, 5, 0},  {207, 0x6005, 2, 7, 0},  {208, 0x6004, 5, 8, 1},  {209, 0x6010, 1, 5, 0},
    {210, 0x1800, 2, 5, 0},  {211, 0x6004, 1, 8, 1},  {212, 0x6004, 2, 8, 1},  {213, 0x6004, 3, 8, 1},
    {214, 0x6004, 4, 8, 1},  {215, 0x6200, 1, 8, 1},  {216, 0x6400, 1, 8, 1},  {217, 0x6400, 2, 8, 1},
    {218, 0x6400, 3, 8, 1},  {219, 0x6400, 4, 8, 1},  {220, 0x6500, 2, 5, 1},  {-1, 0, 0, 0, 0},
}};

}  // namespace

std::span<const bus::SdoEntry> OvenDictionary() { return kTable; }

int HostTemperatureState(int ovenState) {
  // Indexed by oven state: kStable (6) and kSettled (9) give kHostStable, kControlFirst (3) gives
  // kHostChasing, kInvalid (0) gives kHostUnknown. A state of 12 or -1 falls outside the table and
  // reads as unknown.
  static constexpr int kHost[10] = {0, 10, 10, 6, 2, 5, 1, 10, 15, 1};
  return ovenState >= 0 && ovenState <= 9 ? kHost[ovenState] : kHostUnknown;
}

}  // namespace sorbex::temperature
