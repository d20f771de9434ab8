#pragma once
// The option's records of what it does, built in installation order: the trace list, the status
// log, the error count and the status line, sharing one report of lost log writes.
#include <string>

#include "host/ErrorCountModel.h"
#include "host/LogFile.h"
#include "host/LogWindowModel.h"
#include "host/OptionFolders.h"
#include "host/OptionNames.h"
#include "host/StatusLine.h"
#include "host/StatusLog.h"
#include "host/TraceList.h"
#include "platform/Activation.h"
#include "platform/Dispatcher.h"

namespace sorbex::host {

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

}  // namespace sorbex::host
