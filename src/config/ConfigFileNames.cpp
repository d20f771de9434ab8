/*
 * Builds the paths of the per-serial coil, motor and oven configuration files and of the heater
 * stick file from the calibration folder. Each serial is checked with IsSafeSerial first, so a
 * serial cannot name a file outside that folder.
 */
#include "config/ConfigFileNames.h"

namespace sorbex::config {

bool IsSafeSerial(std::string_view serial) {
  // This is rejected before the character loop because a single '.' is allowed: "a..b" fails here
  // while "a.b" passes.
  if (serial.find("..") != std::string_view::npos) return false;
  for (const char c : serial) {
    // Any other byte fails, including '/', '\', spaces and bytes above 127.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

namespace {

std::string SerialFile(const std::string& folder, std::string_view prefix, std::string_view serial) {
  if (!IsSafeSerial(serial)) return {};
  return folder + std::string(prefix) + std::string(serial) + ".CFG";
}

}  // namespace

std::string CoilConfigFileName(const std::string& calibrationFolder, std::string_view coilSerial, bool vantorMode) {
  return SerialFile(calibrationFolder, vantorMode ? "VANTORCOIL-" : "SORBEXCOIL-", coilSerial);
}

std::string MotorConfigFileName(const std::string& calibrationFolder, std::string_view motorSerial) {
  return SerialFile(calibrationFolder, "MOTOR-", motorSerial);
}

std::string OvenConfigFileName(const std::string& calibrationFolder, std::string_view ovenSerial) {
  return SerialFile(calibrationFolder, "OVEN-", ovenSerial);
}

std::string HeaterStickConfigFileName(const std::string& calibrationFolder) {
  return calibrationFolder + "HEATERSTICK.CFG";
}

}  // namespace sorbex::config
