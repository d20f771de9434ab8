// The oven's supervision checks, shared by both families, and the pieces the recovery uses.
#include <cmath>

#include "config/NotSetValue.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/Services.h"
#include "services/BusTimeStamp.h"
#include "temperature/OvenModule.h"

namespace sorbex::temperature {
namespace {

// On systems other than Kelvra, a chamber state equal to this value sets hiVacLatch_, and any
// later state other than it shuts the oven down.
constexpr int kChamberHiVac = 7;
// A chamber state above this counts as a problem: in diagnostic mode it shuts the inactive oven
// down, and on Kelvra it only raises a warning.
constexpr int kChamberProblemAbove = 13;
// Caps the Kelvra Hi-vac warning at this many per HiVacErrCounter reset; the Tamrix StartUp sets
// the counter back to 0.
constexpr int kHiVacWarnings = 10;
// Each simulated monitor pass moves OvenSimTemp by this many kelvin, up or down.
constexpr double kSimStepK = 5;
// When the whole system is simulated, the simulated temperature is pinned here rather than swept.
constexpr double kSimWholeSystemK = 400;
// Upper bound for the rate that CommandInRange accepts; the rate must also be above 0.
constexpr double kMaxRate = 1000;  // K/min

}  // namespace

// Accepts a command only when every field is usable. Neither temperature nor rate may be
// NotSetValue or non-finite, the temperature must lie within [OvenMinTemp, OvenMaxTemp], the rate
// in (0, kMaxRate] and the approach mode in 0..255. A rate of 0 fails and a rate of 1000 passes.
bool TOvenHWBase::CommandInRange(const TTempRec& c) const {
  if (c.Temperature == config::NotSetValue || c.Rate == config::NotSetValue) return false;
  if (!std::isfinite(c.Temperature) || !std::isfinite(c.Rate)) return false;
  if (c.Temperature < OvenMinTemp || c.Temperature > OvenMaxTemp) return false;
  return c.Rate > 0 && c.Rate <= kMaxRate && c.ApproachMode >= 0 && c.ApproachMode <= 255;
}

// Writes set point, rate, approach mode and finally 1 to move-to-target, so the move is only
// requested once the other three writes succeeded. The first non-zero SendSDO result is reported
// at level 2 with its step's text and returned; the later steps are not sent.
int TOvenHWBase::ApplyCommand(const TTempRec& c) {
  const std::pair<int, const char*> steps[] = {
      {oven_param::kSetPoint, "Oven unable to set temp set point.  Error: "},
      {oven_param::kRate, "Oven unable to set temp set rate.  Error: "},
      {oven_param::kApproach, "Oven unable to set approach mode.  Error: "},
      {oven_param::kMoveToTarget, "Oven unable to move to target.  Error: "}};
  // Indexed in parallel with steps: values[i] is written to steps[i].first.
  const double values[] = {c.Temperature, c.Rate, static_cast<double>(c.ApproachMode), 1};
  for (int i = 0; i < 4; ++i) {
    if (const int r = SendSDO(steps[i].first, values[i]); r != 0) {
      ErrorStatus(2, steps[i].second + std::to_string(r));
      return r;
    }
  }
  return 0;
}

// Returns the read's own error code when the boot state cannot be read, otherwise 0 when it reads
// 0 and 1 for any other value.
int TOvenHWBase::ProbeAlive() {
  int boot = 0;
  if (const int r = ReadSDO(oven_param::kBootState, boot); r != 0) return r;
  return boot == 0 ? 0 : 1;
}

// Replays LastSetTemp with the same four writes as ApplyCommand after a recovery restart. When
// CommandInRange rejects LastSetTemp, result starts at 1, so nothing is sent and all four failure
// texts are shown.
int TOvenHWBase::RestoreLastTemperature() {
  const char* texts[] = {"Failed to set last temperature after error recovery.",
                         "Failed to set last temperature rate after error recovery.",
                         "Failed to set last temperature approach after error recovery.",
                         "Failed to set temperature control after error recovery."};
  const int params[] = {oven_param::kSetPoint, oven_param::kRate, oven_param::kApproach, oven_param::kMoveToTarget};
  const double values[] = {LastSetTemp.Temperature, LastSetTemp.Rate,
                           static_cast<double>(LastSetTemp.ApproachMode), 1};
  int result = CommandInRange(LastSetTemp) ? 0 : 1;
  // Once a step failed the later ones are not written, but each is still named.
  for (int i = 0; i < 4; ++i) {
    if (result == 0) result = SendSDO(params[i], values[i]);
    if (result != 0) ShowStatus(1, texts[i]);
  }
  return result;
}

// Called with each process-data reading; arrival is the bus time stamp, and Monitor takes a
// non-zero arrival to mean process data have begun to come.
void TOvenHWBase::RecordReading(float temperature, int state) {
  std::lock_guard lock(readingMutex_);
  reading_ = {temperature, state, services::BusTimeStamp()};
}

// Without whole-system simulation this sweeps a triangle wave: up in 5 K steps until
// DefaultMaxTemp is reached, then down until 300, then up again. Every pass records the value as
// stable and returns 0.
int TOvenHWBase::MonitorSimulated() {
  if (Link().Simulated(services::kSimAll)) {
    OvenSimTemp = kSimWholeSystemK;
  } else {
    OvenSimTemp += OvenSimTempRising ? kSimStepK : -kSimStepK;
    if (OvenSimTemp >= DefaultMaxTemp) OvenSimTempRising = false;
    if (OvenSimTemp <= 300) OvenSimTempRising = true;
  }
  RecordReading(static_cast<float>(OvenSimTemp), oven_state::kStable);
  return 0;
}

// Returns 0 or one of the codes from the family's MonitorCodes. An inactive oven only gets the
// diagnostic chamber check and, if alive, the heartbeat. An active one gets the start-up timeout,
// then the SDO temperature and state checks once start-up is over, the chamber check, the
// heartbeat, and last the reading's freshness and range.
int TOvenHWBase::Monitor(const MonitorCodes& codes) {
  if (SimulatedOven()) return MonitorSimulated();
  auto chamberState = [this](int& state) {
    services::PlatformSnapshot snapshot;
    if (env_.platform == nullptr || env_.platform->GetSystemData(snapshot) != 0) return false;
    // The chamber state is bits 16 to 23 of packedStatus, so 0x000D0000 gives 13. On systems other
    // than Kelvra a successful ReadChamber replaces it.
    state = static_cast<int>((static_cast<std::uint32_t>(snapshot.packedStatus) >> 16) & 0xFFU);
    if (!Kelvra()) {
      std::int32_t chamber = 0;
      if (env_.platform->ReadChamber(chamber) == 0) state = chamber;
    }
    return true;
  };
  // Writes 1 to the reverse heartbeat; a failed write becomes codes.heartbeat and ends the pass.
  auto heartbeat = [this, &codes]() -> int {
    if (SendSDO(oven_param::kReverseHeartbeat, 1) != 0) {
      ErrorStatus(2, "Unable write value for reverse heartbeat, oven cannot continue.");
      return codes.heartbeat;
    }
    return 0;
  };
  if (!Active) {
    if (DiagMode) {
      int state = 0;
      if (chamberState(state) && state > kChamberProblemAbove) {
        ShowStatus(2, "HiVac or chamber problem detected, shutting down oven");
        return codes.chamber;
      }
    }
    return OvenAlive ? heartbeat() : 0;
  }
  // When start-up lasts longer than kStartingUpLimitMs, it is ended here with a warning, so the
  // SDO checks below already run in this same pass.
  if (StartingUp && platform::MsClock() - StartingUpSinceMs > kStartingUpLimitMs) {
    SetStartingUp(false);
    ShowStatus(1, "Warning!  No oven temperature command arrived during start-up.");
  }
  if (!StartingUp) {
    double t = 0;
    // A reading of exactly 0 is handled like a failed read: the module is taken to have rebooted.
    if (ReadSDO(oven_param::kTemperature, t) != 0 || t == 0) {
      ErrorStatus(2, "Error, oven module may have rebooted unexpectedly.");
      return codes.rebooted;
    }
    int state = 0;
    if (ReadSDO(oven_param::kState, state) != 0) {
      ErrorStatus(2, "Error, unable to determine oven status.");
      return codes.stateUnreadable;
    }
    if (state == oven_state::kError || state == oven_state::kInvalid ||
        (state == oven_state::kStandby && codes.standbyIsError)) {
      ErrorStatus(2, "Error, unexpected oven error or standby status.");
      return codes.errorState;
    }
    if (state == oven_state::kStandby) ShowStatus(0, "Oven Standby");
  }
  if (int state = 0; chamberState(state)) {
    if (Kelvra()) {
      // Kelvra never shuts down for this state; the warning repeats until kHiVacWarnings have been
      // shown.
      if (state > kChamberProblemAbove && HiVacErrCounter < kHiVacWarnings) {
        ShowStatus(2, "Warning!  A Hi-vac error has been detected.  Oven will attempt to continue.");
        ++HiVacErrCounter;
      }
    } else {
      // The latch stays set across passes until the driver clears hiVacLatch_, so leaving state 7
      // at any later time shuts the oven down.
      if (state == kChamberHiVac) hiVacLatch_ = true;
      if (hiVacLatch_ && state != kChamberHiVac) {
        ShowStatus(2, "Error!  A chamber Hi-vac error has been detected.  Oven shutting down.");
        return codes.hiVac;
      }
    }
  }
  if (const int r = heartbeat(); r != 0) return r;
  // The process data are the temperature while they come; once they stop, they are no reading.
  const OvenReading latest = Latest();
  double t = 0;
  // A reading that has arrived but is no longer fresh means the process data stopped. With no
  // reading at all (arrival 0), the temperature is read over SDO instead.
  if (latest.arrival > 0 && !Fresh(latest)) {
    ErrorStatus(2, "Error, oven temperature readings have stopped.");
    return codes.rebooted;
  }
  if (latest.arrival > 0) {
    t = latest.temperature;
  } else if (ReadSDO(oven_param::kTemperature, t) != 0) {
    ErrorStatus(2, "Error, oven module may have rebooted unexpectedly.");
    return codes.rebooted;
  }
  // The band extends 100 K above OvenMaxTemp and 50 K below OvenMinTemp; with OvenMaxTemp 1000,
  // 1100 still passes and 1100.5 does not.
  auto outside = [this](double value) { return value > OvenMaxTemp + 100 || value < OvenMinTemp - 50; };
  // Rereads up to kRangeRereads times, pumping messages for kRangeRereadMs before each one. An
  // oven deactivated meanwhile ends the pass with 0, and a failed reread keeps the last value of t
  // for the final check.
  for (int reread = 0; outside(t) && reread < kRangeRereads; ++reread) {
    ErrorStatus(1, "Oven Temperature reading out of range (" + platform::FormatFixed(t, 1) + "K), re-reading...");
    PumpWait(kRangeRereadMs);
    if (!Active) return 0;
    if (ReadSDO(oven_param::kTemperature, t) != 0) break;
  }
  if (outside(t)) {
    ErrorStatus(2, "Error!  Oven Temperature out of range, oven must shut down.");
    // The side of the band picks the code: above the band gives tooHigh, below it gives tooLow.
    return t > OvenMaxTemp + 100 ? codes.tooHigh : codes.tooLow;
  }
  return 0;
}

}  // namespace sorbex::temperature
