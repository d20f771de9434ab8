#pragma once
// The option's records of what it does, built in installation order: the trace list, the status
// log, the error count and the status line, sharing one report of lost log writes.
#include <string>

#include "services/ErrorCountModel.h"
#include "services/LogFile.h"
#include "services/LogWindowModel.h"
#include "services/OptionFolders.h"
#include "services/OptionNames.h"
#include "services/StatusLine.h"
#include "services/StatusLog.h"
#include "services/TraceList.h"
#include "platform/Activation.h"
#include "platform/Dispatcher.h"

namespace sorbex::services {

class OptionLogs {
 public:
  OptionLogs(const OptionNames& names, const platform::Activation& activation, platform::Dispatcher& dispatcher);
  OptionLogs(const OptionLogs&) = delete;
  OptionLogs& operator=(const OptionLogs&) = delete;

  // At installation: names both files and rotates the status log; true when it was rotated.
  bool NameFilesAndRotate(const OptionFolders& folders);
  // At installation, after the files are named: the opening status lines (with the rotation notice
  // when rotated).
  void WriteOpeningLines(bool rotated, const std::string& versionText, const std::string& libraryPath);
  // Deactivation: both files closed, their names forgotten.
  void Close();

  const std::string& DebugLogFile() const { return debugLogFile_; }

  const OptionNames names;
  LogWriteFailure failure;
  DebugLogWindowModel debugWindow;
  TTraceList trace;
  StatusLog statusLog;
  ErrorCountModel errors;
  StatusLine statusLine;

 private:
  std::string debugLogFile_;
};

}  // namespace sorbex::services
