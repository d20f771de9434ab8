/*
 * Reads, writes and describes the centring command's line, whose parameters are four numbers in a
 * fixed order: method, location, amplitude, frequency. GetFileString writes them back in the order
 * Parse reads them, and the editor text shows only the numbers the chosen method uses.
 */
#include "sequence/TLocateCmd.h"

#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

// Amplitude and DataFlags start from the platform defaults, not the record's own initial values;
// the defaults are also kept for the editor's display name.
TLocateCmd::TLocateCmd(CommandDefaults defaults) : TSequenceCmd(kDefaultHandle), defaults_(std::move(defaults)) {
  record.Amplitude = defaults_.motorAmplitude;
  record.DataFlags = defaults_.dataFlags;
}

bool TLocateCmd::Parse(const std::string& cmd, LocateCommandRecord& out) {
  TokenReader in(cmd);
  const auto method = in.Integer();
  const auto location = in.Number(), amplitude = in.Number(), frequency = in.Number();
  // All four are read before out is written, so a line with, say, only three numbers returns false
  // and leaves out unchanged; DataFlags and AutoCenter are never read from the line.
  if (!method || !location || !amplitude || !frequency) return false;
  out.MeasureType = *method;
  out.Location = *location;
  out.Amplitude = *amplitude;
  out.Frequency = *frequency;
  return true;
}

int TLocateCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, record) ? 0 : 1; }

std::string TLocateCmd::GetFileString() const {
  return std::string(kName) + " " + FormatInteger(record.MeasureType) + " " + FormatNumber(record.Location) + " " +
         FormatNumber(record.Amplitude) + " " + FormatNumber(record.Frequency);
}

std::string TLocateCmd::GetEditorString() const {
  const std::string& name = defaults_.displayName;
  // A method outside 1 to 6 gives an empty text.
  switch (record.MeasureType) {
    case 1: return name + " Locate by Touchdown";
    case 2: return name + " Locate by AC Scan " + FormatNumber(record.Amplitude) + " Oe " + FormatNumber(record.Frequency) + " Hz";
    case 3: return name + " Locate by DC Scan";
    case 4: return name + " Sample Center at " + FormatNumber(record.Location) + " mm";
    case 5: return name + " Move Sample to " + FormatNumber(record.Location) + " mm";
    case 6: return name + " Home Motor";
    default: return {};
  }
}

}  // namespace sorbex::sequence
