/*
 * Builds the option's logs so each part exists before the parts that use it, and routes lost-write
 * reports to the status line. It names and rotates the log files at installation and closes them
 * at deactivation.
 */
#include "services/OptionLogs.h"

#include "services/StatusMessages.h"

namespace sorbex::services {

// Members are built in declaration order, so failure already exists when trace and statusLog take
// it. The reporter keeps a reference to dispatcher, which must outlive this object.
OptionLogs::OptionLogs(const OptionNames& optionNames, const platform::Activation& activation,
                       platform::Dispatcher& dispatcher)
    : names(optionNames),
      debugWindow(optionNames.displayName + " debug log"),
      trace(debugWindow, failure, dispatcher),
      statusLog(optionNames, trace, failure),
      statusLine(statusLog, errors, activation, dispatcher) {
  // Posted, so a failure inside a status line never re-enters it, and any thread may fail.
  failure.SetReporter([&dispatcher, window = statusLine.Window()](const std::string& text) {
    PostStatus(dispatcher, window, 1, text);
  });
}

bool OptionLogs::NameFilesAndRotate(const OptionFolders& folders) {
  statusLog.SetFileName(folders.statusLog);
  debugLogFile_ = folders.debugLog;
  return statusLog.Rotate();
}

void OptionLogs::WriteOpeningLines(bool rotated, const std::string& versionText, const std::string& libraryPath) {
  for (const auto& [level, text] : StatusLog::OpeningLines(names, rotated, versionText, libraryPath)) {
    statusLine.ShowStatus(level, text);
  }
}

void OptionLogs::Close() {
  statusLog.Close();
  trace.CloseDebugLog();
  debugLogFile_.clear();
}

}  // namespace sorbex::services
