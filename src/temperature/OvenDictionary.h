#pragma once
// The oven module's parameters, its state codes and the host temperature state each one reports.
#include <span>

#include "bus/TModule.h"

namespace sorbex::temperature {

namespace oven_param {
inline constexpr int kDeviceName = 1;
inline constexpr int kHardwareVersion = 2;
inline constexpr int kSoftwareVersion = 3;
inline constexpr int kBootState = 4;
inline constexpr int kPendingEmergencies = 5;
inline constexpr int kReset = 6;
inline constexpr int kSetPoint = 192;
inline constexpr int kRate = 193;
inline constexpr int kApproach = 194;
inline constexpr int kMoveToTarget = 195;
inline constexpr int kTemperature = 196;
inline constexpr int kState = 198;
inline constexpr int kHeaterMode = 199;
inline constexpr int kHeaterCurrent = 200;
inline constexpr int kMinTemp = 202;
inline constexpr int kMaxTemp = 203;
inline constexpr int kReverseHeartbeat = 206;
inline constexpr int kHeartbeatTimeout = 207;
inline constexpr int kPdoTransmission = 210;
}  // namespace oven_param

// Oven state codes (parameter 198).
namespace oven_state {
inline constexpr int kInvalid = 0;
inline constexpr int kUnplugged = 1;
inline constexpr int kStandby = 2;
inline constexpr int kControlFirst = 3;
inline constexpr int kStable = 6;
inline constexpr int kTestReady = 7;
inline constexpr int kError = 8;
inline constexpr int kSettled = 9;
}  // namespace oven_state

// Host temperature states.
inline constexpr int kHostStable = 1;
inline constexpr int kHostTracking = 2;
inline constexpr int kHostChasing = 6;
inline constexpr int kHostUnknown = 0;

// The module's dictionary (35 entries and the end mark).
std::span<const bus::SdoEntry> OvenDictionary();

// The host state of an oven state; a state the module should never report (above 9, negative)
// reads as unknown, so the host never takes it for stable.
int HostTemperatureState(int ovenState);

// The host's wait on a temperature command may end: the oven has reached its set point.
inline bool HostStateReleases(int hostState) { return hostState == kHostStable; }

}  // namespace sorbex::temperature
