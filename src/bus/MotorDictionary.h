#pragma once
// The motor module's parameter dictionary and the parameter numbers the driver uses.
#include <span>

#include "bus/TModule.h"

namespace sorbex::bus {

std::span<const SdoEntry> MotorDictionary();

namespace motor {
inline constexpr int kState = 104;            // 0 off, 1 on, 2 oscillating, 255 frequency change
inline constexpr int kTravelStatus = 105;     // not 0 while travelling
inline constexpr int kPositionRegister = 107; // mm; writing redefines the present position
inline constexpr int kTarget = 109;           // mm
inline constexpr int kVelocityRead = 110;
inline constexpr int kVelocity = 111;
inline constexpr int kFrequency = 112;        // Hz
inline constexpr int kAmplitude = 113;        // mm; reads the present amplitude
inline constexpr int kAcceleration = 114;
inline constexpr int kActualPosition = 116;   // mm
inline constexpr int kCurrentLimit = 117;     // A
inline constexpr int kCurrentPeakToPeak = 119;
inline constexpr int kCurrent = 120;          // A
inline constexpr int kResults = 123;          // the 20-byte motion results
inline constexpr int kAlive = 129;            // controller store; 0 reads as offline
inline constexpr int kKp = 130;
inline constexpr int kTd = 131;
inline constexpr int kTi = 132;
inline constexpr int kGamma = 133;
inline constexpr int kILimit = 134;
inline constexpr int kHeatsinkTemperature = 135;
inline constexpr int kBoardTemperature = 136;
inline constexpr int kEnable = 137;
inline constexpr int kMode = 138;
inline constexpr int kMaxFollowError = 139;
// The simulated motor's cycle count lives in this slot of the simulation table.
inline constexpr int kSimCycles = 61;

// Value written to 129 after the controller parameters: stores object 0x6007.
inline constexpr int kStoreControllerValue = 0x6007;
}  // namespace motor

}  // namespace sorbex::bus
