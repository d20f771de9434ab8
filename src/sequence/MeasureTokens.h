#pragma once
// The optional tokens the AC and DC lines share: auto-centre ("A/C,...") and data map ("Q/M,...").
#include <cstdint>
#include <string>
#include <string_view>

#include "runs/MeasureCommands.h"

namespace sorbex::sequence {

std::string AutoCenterToken(const runs::MeasureCommandBase& c);
// False when the token's items are missing or not numbers.
bool ReadAutoCenterToken(std::string_view token, runs::MeasureCommandBase& c);
std::string MapToken(std::int32_t flags, const std::string& file);
// The flags up to the next comma, the file is everything after it (commas and case kept).
bool ReadMapToken(std::string_view token, std::int32_t& flags, std::string& file);

// The editor's texts shared by both commands.
std::string RangeText(double gain);
// " Range ...mV" for a fixed gain (mode 0), " Autorange" for mode 1.
std::string RangeModeText(std::int32_t autorangeMode, double gain);
std::string RepetitionsText(const runs::MeasureCommandBase& c);
std::string AutoCenterText(const runs::MeasureCommandBase& c);
std::string MapText(std::int32_t flags, const std::string& file);

}  // namespace sorbex::sequence
