/*
 * Implements the host-facing view of the simulated platform on top of the temperature, field and
 * chamber models. Each public method takes mutex_, reads the process clock once, and answers
 * through the *Locked helpers, which apply any forced status, chamber state or NaN temperature
 * before the model's own value. The limit fields are shared with the text commands, so
 * SetTempLimits changes what TEMP accepts. The two set-point methods call the course listener
 * before changing a model, so the listener sees the values at the turning point. The inspection
 * getters return copies taken under the lock.
 */
#include "sim/platform/SimulatedPlatform.h"

#include <cmath>
#include <limits>

#include "platform/Services.h"

namespace sorbex::sim {

// Microseconds on the process clock; GETDAT? divides this by 1e6 to report seconds.
std::int64_t SimulatedPlatform::Now() const { return platform::ProcessClock().NowUs(); }

double SimulatedPlatform::TemperatureLocked(std::int64_t now) const {
  // The NaN lever replaces only the value: the temperature status still comes from the model or
  // the forced status.
  return temperatureNaN_ ? std::numeric_limits<double>::quiet_NaN() : temperature_.Value(now);
}

std::int32_t SimulatedPlatform::TemperatureStatusLocked(std::int64_t now) const {
  // A forced status wins until it is reset with an empty optional; the model's status is still
  // computed but ignored.
  return forcedTemperatureStatus_.value_or(temperature_.Status(now));
}

std::int32_t SimulatedPlatform::FieldStatusLocked(std::int64_t now) const {
  return forcedFieldStatus_.value_or(field_.Status(now));
}

std::int32_t SimulatedPlatform::ChamberLocked(std::int64_t now) const {
  return forcedChamber_.value_or(chamber_.State(now));
}

// Always returns 0; the reading itself is in the two out parameters.
std::int32_t SimulatedPlatform::GetTemperature(double& temperature, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = Now();
  temperature = TemperatureLocked(now);
  status = TemperatureStatusLocked(now);
  return 0;
}

std::int32_t SimulatedPlatform::SetTemperature(double temperature, double rate, std::int32_t approach) {
  std::lock_guard lock(mutex_);
  // The negated range test also refuses a NaN temperature. For example, with the default 1.8 K
  // minimum, 1.8 is accepted and 1.79 returns 1. The tempRateMin_ and tempRateMax_ limits are not
  // applied to the rate here.
  if (!(temperature >= tempMin_ && temperature <= tempMax_) || !std::isfinite(rate)) return 1;
  const std::int64_t now = Now();
  CourseChangingLocked(now);
  temperature_.Set(now, temperature, rate, approach);
  return 0;
}

void SimulatedPlatform::GetTempLimits(double& minimum, double& maximum, double& minRate, double& maxRate) const {
  std::lock_guard lock(mutex_);
  minimum = tempMin_;
  maximum = tempMax_;
  minRate = tempRateMin_;
  maxRate = tempRateMax_;
}

std::int32_t SimulatedPlatform::GetField(double& field, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = Now();
  field = field_.Value(now);
  status = FieldStatusLocked(now);
  return 0;
}

std::int32_t SimulatedPlatform::SetField(double field, double rate, std::int32_t approach, std::int32_t mode) {
  std::lock_guard lock(mutex_);
  // The range is symmetric: with the default 70000, both -70000 and 70000 pass and 70001 returns
  // 1. The magnet rate limits go to the model along with the set point.
  if (!(field >= -magnetMax_ && field <= magnetMax_) || !std::isfinite(rate)) return 1;
  const std::int64_t now = Now();
  CourseChangingLocked(now);
  field_.Set(now, field, rate, approach, mode, magnetRateMin_, magnetRateMax_);
  return 0;
}

void SimulatedPlatform::GetMagnetLimits(double& maxField, double& minRate, double& maxRate) const {
  std::lock_guard lock(mutex_);
  maxField = magnetMax_;
  minRate = magnetRateMin_;
  maxRate = magnetRateMax_;
}

// The values are taken without checks. FIELD, SetField and "$LIMITS? FIELD" all read them
// directly.
void SimulatedPlatform::SetMagnetLimits(double maxField, double minRate, double maxRate) {
  std::lock_guard lock(mutex_);
  magnetMax_ = maxField;
  magnetRateMin_ = minRate;
  magnetRateMax_ = maxRate;
}

// TEMP and SetTemperature check against tempMin_ and tempMax_. "$LIMITS? TEMP" answers from
// limitsTemp1_ and limitsTemp2_, which this method does not change.
void SimulatedPlatform::SetTempLimits(double minimum, double maximum, double minRate, double maxRate) {
  std::lock_guard lock(mutex_);
  tempMin_ = minimum;
  tempMax_ = maximum;
  tempRateMin_ = minRate;
  tempRateMax_ = maxRate;
}

std::int32_t SimulatedPlatform::GetChamber(std::int32_t& state) {
  std::lock_guard lock(mutex_);
  state = ChamberLocked(Now());
  return 0;
}

std::int32_t SimulatedPlatform::SetChamber(std::int32_t code) {
  std::lock_guard lock(mutex_);
  // 0 when the chamber model accepts the code, 1 otherwise.
  return chamber_.Set(Now(), code) ? 0 : 1;
}

std::int32_t SimulatedPlatform::GetPressure(double& pressure, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  // The pressure follows the reported chamber state, so a forced chamber state also changes the
  // pressure. The status and the result are always 1.
  pressure = ChamberPressure(ChamberLocked(Now()));
  status = 1;
  return 1;
}

std::int32_t SimulatedPlatform::MacroState() const {
  std::lock_guard lock(mutex_);
  return macroRunning_ ? 1 : 0;
}

void SimulatedPlatform::SetHostHold(bool hold) {
  std::lock_guard lock(mutex_);
  hostHold_ = hold;
}

bool SimulatedPlatform::Held() const {
  std::lock_guard lock(mutex_);
  // Held while either the host's hold or the controller's HOLDOFF hold is on.
  return hostHold_ || controllerHold_;
}

double SimulatedPlatform::HoldMinutes() const {
  std::lock_guard lock(mutex_);
  return holdMinutes_;
}

std::int32_t SimulatedPlatform::RelScanCount() const {
  std::lock_guard lock(mutex_);
  return relScan_;
}

std::vector<std::string> SimulatedPlatform::CommandLog() const {
  std::lock_guard lock(mutex_);
  // A copy of the log, oldest first, holding at most kCommandLogSize entries.
  return {commandLog_.begin(), commandLog_.end()};
}

std::string SimulatedPlatform::Restat(std::int32_t index) const {
  std::lock_guard lock(mutex_);
  auto it = restat_.find(index);
  // An empty string for an index that no $RESTAT has written.
  return it == restat_.end() ? std::string() : it->second;
}

std::map<std::int32_t, double> SimulatedPlatform::MappedChannels() const {
  std::lock_guard lock(mutex_);
  return mapped_;
}

std::vector<double> SimulatedPlatform::UserTemp() const {
  std::lock_guard lock(mutex_);
  return userTemp_;
}

// One lock and one timestamp for every field, so the values belong to the same moment. The
// pressure is derived from the chamber state as reported.
PlatformReading SimulatedPlatform::Read() const {
  std::lock_guard lock(mutex_);
  const std::int64_t now = Now();
  PlatformReading r;
  r.temperature = TemperatureLocked(now);
  r.temperatureStatus = TemperatureStatusLocked(now);
  r.field = field_.Value(now);
  r.fieldStatus = FieldStatusLocked(now);
  r.chamber = ChamberLocked(now);
  r.pressure = ChamberPressure(r.chamber);
  return r;
}

void SimulatedPlatform::SetCourseListener(std::function<void(double, double)> listener) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier listener; an empty function stops the calls.
  course_ = std::move(listener);
}

void SimulatedPlatform::CourseChangingLocked(std::int64_t now) const {
  // Called only while mutex_ is held. A listener that called back into the platform would lock the
  // same std::mutex again on the same thread.
  if (course_) course_(TemperatureLocked(now), field_.Value(now));
}

std::int32_t SimulatedPlatform::AddRedirectListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  // Handles start at 1 and only grow, so 0 is never handed out.
  const std::int32_t handle = nextListener_++;
  listeners_.emplace(handle, std::move(listener));
  return handle;
}

void SimulatedPlatform::RemoveRedirectListener(std::int32_t handle) {
  std::lock_guard lock(mutex_);
  // Erasing a handle that is not present does nothing.
  listeners_.erase(handle);
}

bool SimulatedPlatform::TemperatureRedirected() const {
  std::lock_guard lock(mutex_);
  return redirected_;
}

void SimulatedPlatform::SetMacroRunning(bool running) {
  std::lock_guard lock(mutex_);
  macroRunning_ = running;
}

void SimulatedPlatform::SetControllerSequenceRunning(bool running) {
  std::lock_guard lock(mutex_);
  controllerSequence_ = running;
}

void SimulatedPlatform::FailSeqStat(int count) {
  std::lock_guard lock(mutex_);
  // Replaces the remaining count instead of adding to it; each failing SEQSTAT? lowers it by one.
  seqStatFailures_ = count;
}

void SimulatedPlatform::SetTemperatureNotANumber(bool on) {
  std::lock_guard lock(mutex_);
  temperatureNaN_ = on;
}

void SimulatedPlatform::ForceFieldStatus(std::optional<std::int32_t> status) {
  std::lock_guard lock(mutex_);
  // std::nullopt returns the report to the model's own status.
  forcedFieldStatus_ = status;
}

void SimulatedPlatform::ForceChamberState(std::optional<std::int32_t> state) {
  std::lock_guard lock(mutex_);
  forcedChamber_ = state;
}

void SimulatedPlatform::ForceTemperatureStatus(std::optional<std::int32_t> status) {
  std::lock_guard lock(mutex_);
  forcedTemperatureStatus_ = status;
}

}  // namespace sorbex::sim
