/*
 * Writes and reads the A/C and Q/M tokens that the AC and DC lines share, and builds the editor's
 * summary texts from a command's values.
 */
#include "sequence/MeasureTokens.h"

#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

std::string AutoCenterToken(const runs::MeasureCommandBase& c) {
  return Quoted("A/C," + FormatInteger(c.AutoCenter) + "," + FormatNumber(c.fDeltaTime) + "," +
                FormatNumber(c.fDeltaTemperature) + "," + FormatNumber(c.fDeltaField));
}

bool ReadAutoCenterToken(std::string_view token, runs::MeasureCommandBase& c) {
  // substr(3) drops the tag, so "A/C,1,5,0.5,10" splits into the items 1, 5, 0.5 and 10; any
  // further items are ignored.
  const auto items = SplitItems(token.substr(3));
  if (items.size() < 4) return false;
  const auto autoCenter = ParseInteger(items[0]);
  const auto time = ParseNumber(items[1]);
  const auto temperature = ParseNumber(items[2]);
  const auto field = ParseNumber(items[3]);
  // Nothing is written unless all four items convert, so a bad token leaves the command unchanged.
  if (!autoCenter || !time || !temperature || !field) return false;
  c.AutoCenter = *autoCenter;
  c.fDeltaTime = *time;
  c.fDeltaTemperature = *temperature;
  c.fDeltaField = *field;
  return true;
}

std::string MapToken(std::int32_t flags, const std::string& file) {
  return Quoted("Q/M," + FormatInteger(flags) + "," + file);
}

bool ReadMapToken(std::string_view token, std::int32_t& flags, std::string& file) {
  std::string_view rest = token.substr(3);
  if (rest.empty() || rest.front() != ',') return false;
  rest.remove_prefix(1);
  const auto comma = rest.find(',');
  // For "Q/M,3,a,b.map" the rest is "3,a,b.map": the integer is read up to the first comma, and
  // the file keeps the remainder, commas included.
  const auto value = ParseInteger(rest.substr(0, comma));
  if (!value) return false;
  flags = *value;
  file = comma == std::string_view::npos ? std::string() : std::string(rest.substr(comma + 1));
  return true;
}

std::string RangeText(double gain) {
  // A gain of 10 gives "10" and a gain of 100 gives "1"; any other gain reads as "100".
  if (gain == 10) return "10";
  if (gain == 100) return "1";
  return "100";
}

std::string RangeModeText(std::int32_t autorangeMode, double gain) {
  if (autorangeMode == 0) return " Range " + RangeText(gain) + "mV";
  return autorangeMode == 1 ? " Autorange" : std::string();
}

std::string RepetitionsText(const runs::MeasureCommandBase& c) {
  return c.MeasureType != 0 ? " " + FormatNumber(c.Repetitions) + " repetitions" : " continuous";
}

std::string AutoCenterText(const runs::MeasureCommandBase& c) {
  // Shown as on only when AutoCenter is positive and at least one of its three deltas is non-zero.
  const bool on = c.AutoCenter > 0 && (c.fDeltaTime != 0 || c.fDeltaTemperature != 0 || c.fDeltaField != 0);
  return on ? " AutoCenter" : " AutoCenter off";
}

std::string MapText(std::int32_t flags, const std::string& file) {
  return flags > 0 || !file.empty() ? " Mapfile " + Quoted(file) : std::string();
}

}  // namespace sorbex::sequence
