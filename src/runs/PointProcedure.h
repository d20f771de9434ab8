#pragma once
// The one point procedure of the runs and the instrument checks: move the sample, wait for the
// lock-in's next result, read it. The AC run builds its results from these; the DC thread uses
// WaitForResultAfter and ReadPoint for its "new result number, read the block" step.
//
// Every wait is bounded: by the caller's deadline, by the stalled limit for a module that does
// not measure, and by the stop callable (a run's stop request, deactivation).
#include <cstdint>
#include <functional>
#include <string>

#include "ac/RawMeasureResults.h"
#include "ac/SorbexDataBlock.h"
#include "ac/SorbexModule.h"
#include "bus/TMotor.h"
#include "runs/AcPointMath.h"

namespace sorbex::runs {

// Codes of a point; statuses of the result are their magnitudes (StatusOfCode).
inline constexpr int kPointRailed = -1;       // the lock-in's input stayed overloaded
inline constexpr int kPointBusError = -2;     // the result number or the status could not be read
inline constexpr int kPointLockinError = -3;  // the module is idle, failed to start, or never advanced
inline constexpr int kPointStopped = 4;       // the caller's stop
inline constexpr int kPointMotorFault = -5;
inline constexpr int kPointNoCentre = -6;     // the sample centre is not set: nowhere to move to

struct ResultWait {
  std::int64_t deadlineMs = 0;      // MsClock: the point ends here whatever the module reports
  std::int64_t stalledMs = 10000;   // how long a status other than "measuring" may last
  std::int64_t pollMs = 250;
  std::function<bool()> stop;                   // empty: never
  std::function<void(std::int64_t ms)> pass;    // lets time pass; empty: the process clock's sleep
  std::function<void(const std::string&)> trace;  // empty: none
};

struct ResultWaitOutcome {
  int code = 0;       // 0 new result; kPoint* otherwise
  int status = 0;     // the module's last measure status
  int number = 0;     // the result number read last
};

// The overall bound of one result of averagingS: 3 x averaging time + 10 s.
std::int64_t ResultDeadlineMs(double averagingS);

// Waits until the module's result number is positive and differs from after.
ResultWaitOutcome WaitForResultAfter(ac::TSorbexModule& module, int after, const ResultWait& wait);

// The next result after the one numbered at the call. A fresh start counting from 0 has no
// number yet: its first result still mixes the start, so the one after it is taken. (The runs let a
// result in progress during a move finish before they call this.)
ResultWaitOutcome WaitForNewMeasure(ac::TSorbexModule& module, const ResultWait& wait);

// Reads the current result block into point (harmonics unpacked to their numbers) and raw; the
// raw record's point type and position come from the caller. The read's status.
int ReadPoint(ac::TSorbexModule& module, AcPoint& point, ac::TSorbexDataBlock& block, ac::TRawMeasureResults& raw);

// Moves the sample to centre + offset when it is more than 0.02 mm away. 0; kPointNoCentre when
// the centre is not set; kPointMotorFault with a motor fault pending; otherwise the move's status.
// moved (when given) tells whether the sample was moved.
int MoveSampleTo(bus::TMotor& motor, double sampleCentre, double offsetMm, bool* moved = nullptr);

// True when the motor or the AC module no longer answers its alive read, twice in a row.
bool ModulesOffline(bus::TMotor& motor, ac::TSorbexModule& module);

}  // namespace sorbex::runs
