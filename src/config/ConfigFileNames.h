#pragma once
// Names of the hardware configuration files in the Calibration folder. A serial from the settings
// file becomes part of a path, so only a plain name is accepted.
#include <string>
#include <string_view>

namespace sorbex::config {

// Letters, digits, ".", "_" and "-", never "..". The empty serial is plain too.
bool IsSafeSerial(std::string_view serial);

// calibrationFolder ends with its separator. Each gives "" for a serial that is not plain, which
// the loaders then treat like a missing file.
std::string CoilConfigFileName(const std::string& calibrationFolder, std::string_view coilSerial, bool vantorMode);
std::string MotorConfigFileName(const std::string& calibrationFolder, std::string_view motorSerial);
std::string OvenConfigFileName(const std::string& calibrationFolder, std::string_view ovenSerial);
std::string HeaterStickConfigFileName(const std::string& calibrationFolder);

}  // namespace sorbex::config
