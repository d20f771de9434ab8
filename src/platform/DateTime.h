#pragma once
// A calendar date and time of day, as the wall clock of the process reads it.
#include <cstdint>

namespace sorbex::platform {

struct DateTime {
  int year = 2000;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // Seconds since 1970-01-01 00:00:00 of this calendar value (no time zone applied).
  std::int64_t ToEpochSeconds() const;
  static DateTime FromEpochSeconds(std::int64_t seconds, int millisecond = 0);

  bool operator==(const DateTime&) const = default;
};

}  // namespace sorbex::platform
