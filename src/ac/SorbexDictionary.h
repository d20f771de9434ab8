#pragma once
// The AC module's parameter dictionary and the parameter numbers the driver uses by name.
#include <span>

#include "bus/TModule.h"

namespace sorbex::ac {

// The constant table, ended by a -1 entry.
std::span<const bus::SdoEntry> SorbexDictionary();

namespace param {
inline constexpr int kDriveFieldSet = 7;
inline constexpr int kFrequencySet = 8;
inline constexpr int kAveragingTimeSet = 9;
inline constexpr int kGainSet = 10;
inline constexpr int kModeSet = 11;
inline constexpr int kRun = 12;
inline constexpr int kDriveField = 13;
inline constexpr int kFrequency = 14;
inline constexpr int kAveragingTime = 15;
inline constexpr int kGain = 16;
inline constexpr int kMode = 17;
inline constexpr int kResultBlock = 18;
inline constexpr int kStatus = 19;
inline constexpr int kResultNumber = 20;
inline constexpr int kMaxField = 21;
inline constexpr int kMaxFrequency = 22;
inline constexpr int kMinField = 23;
inline constexpr int kMinFrequency = 24;
inline constexpr int kMaxConcurrentHarmonics = 25;
inline constexpr int kFirmwareHarmonics = 26;
inline constexpr int kMaxSignal = 33;
inline constexpr int kMaxCalSignal = 42;
inline constexpr int kNullingField = 43;
inline constexpr int kNullingFrequency = 44;
inline constexpr int kNullingTime = 45;
inline constexpr int kNullingCommand = 46;
inline constexpr int kTargetPhase = 47;
inline constexpr int kTrimRatio = 48;
inline constexpr int kTrimPhase = 49;
inline constexpr int kNullingStatus = 50;
inline constexpr int kVsmSwitch = 51;
inline constexpr int kSignalScale = 52;
inline constexpr int kModBoverI = 56;
inline constexpr int kTrimBoverI = 58;
inline constexpr int kReverseHeartbeat = 60;
inline constexpr int kSamplesPerResult = 61;
inline constexpr int kBridgeMode = 63;
inline constexpr int kBridgeState = 64;
inline constexpr int kBridgeVoltage = 65;
inline constexpr int kBridgeCurrent = 66;
inline constexpr int kBridgePower = 67;
inline constexpr int kBridgeResistance = 68;
inline constexpr int kTableNumber = 69;
inline constexpr int kTableStateSet = 70;
inline constexpr int kTableState = 75;
inline constexpr int kMrTableNumber = 79;
inline constexpr int kMrTableStateSet = 80;
inline constexpr int kMrTableState = 86;
inline constexpr int kThermometer = 90;
inline constexpr int kLineFrequencySet = 92;
inline constexpr int kLineFrequency = 93;
inline constexpr int kMonitorOutput = 94;
inline constexpr int kTraceMarker = 101;
}  // namespace param

// What the measure status (parameter 19) reads. The overload shows as 3 while the start has
// published no result yet and as 4 afterwards: both are a railed input.
namespace measure {
inline constexpr int kStopped = 0;
inline constexpr int kMeasuring = 2;
inline constexpr int kRailedAtStart = 3;
inline constexpr int kRailed = 4;
inline constexpr int kBusy = 5;
inline constexpr bool Railed(int status) { return status == kRailedAtStart || status == kRailed; }
}  // namespace measure

// The result block object and the harmonics-discovery object, read raw.
inline constexpr std::uint16_t kResultObject = 0x6001;
inline constexpr std::uint8_t kResultSubindex = 6;
inline constexpr std::uint16_t kLimitsObject = 0x6060;
inline constexpr std::uint16_t kTableNameObject = 0x6800;
inline constexpr std::uint16_t kMrTableNameObject = 0x6802;
inline constexpr std::uint8_t kTableNameSubindex = 5;
inline constexpr std::size_t kTableNameBytes = 16;

}  // namespace sorbex::ac
