/*
 * Writes status lines to the log window and, once a file name is set, to the status log file. The
 * file is opened on the first line after a name change or a rotation. Each line written to the
 * file also goes to the debug trace. OpeningLines only builds the installation header as level and
 * text pairs; it writes nothing.
 */
#include "services/StatusLog.h"

#include "services/BusTimeStamp.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::services {

namespace {

std::string Now() { return platform::FormatDateTime(platform::ProcessClock().WallNow()); }

}  // namespace

StatusLog::StatusLog(const OptionNames& names, TTraceList& trace, LogWriteFailure& failure)
    : window_(names.displayName + " Log"), trace_(trace), failure_(failure), file_(failure) {}

void StatusLog::SetFileName(const std::string& path) {
  // Only a new name closes the file; the next line reopens it under that name.
  if (path != fileName_) file_.Close();
  fileName_ = path;
}

bool StatusLog::Rotate() {
  if (fileName_.empty()) return false;
  // Closed before rotating; the next logged line opens the new file.
  file_.Close();
  return RotateLogFile(fileName_, kStatusLogLimit, failure_);
}

void StatusLog::Close() {
  fileName_.clear();
  file_.Close();
}

void StatusLog::SorbexLogMessage(int level, const std::string& msg) {
  const std::string stamp = Now();
  // Negative levels skip the window but still reach the file.
  if (level >= 0) window_.Append(stamp + "  " + msg);
  if (fileName_.empty()) return;
  if (!file_.IsOpen()) file_.Open(fileName_);
  // The untyped trace add ignores the trace switches and asks for an immediate write.
  trace_.Add(msg, true);
  // If opening failed, the file line is skipped and only the window has it. File lines also carry
  // the bus time stamp with three decimals.
  if (file_.IsOpen()) file_.Write(stamp + " " + platform::FormatFixed(BusTimeStamp(), 3) + " " + msg + "\n");
}

std::string StatusLog::RotationNotice(const std::string& displayName) {
  return displayName + " log file exceeds 5MB, records moved to .bak, starting new log file.";
}

std::vector<std::pair<int, std::string>> StatusLog::OpeningLines(const OptionNames& names, bool rotated,
                                                                 const std::string& versionText,
                                                                 const std::string& libraryPath) {
  const std::string now = Now();
  std::vector<std::pair<int, std::string>> lines;
  lines.emplace_back(0, " " + now);
  lines.emplace_back(0, std::string(50, '-'));
  // The rotation notice comes as a warning, at level 1, between the rule and the initializing
  // line.
  if (rotated) lines.emplace_back(1, RotationNotice(names.displayName));
  lines.emplace_back(0, names.displayName + " Initializing " + now);
  lines.emplace_back(0, names.displayName + " " + versionText);
  lines.emplace_back(0, names.displayName + " Path " + libraryPath);
  return lines;
}

}  // namespace sorbex::services
