#pragma once
// The status log: the log window and the status log file, fed by the status line.
#include <string>
#include <utility>
#include <vector>

#include "services/LogFile.h"
#include "services/LogWindowModel.h"
#include "services/OptionNames.h"
#include "services/TraceList.h"

namespace sorbex::services {

// User-interface thread only.
class StatusLog {
 public:
  StatusLog(const OptionNames& names, TTraceList& trace, LogWriteFailure& failure);

  // Installation names the file; until then (and after Close) lines reach only the windows.
  void SetFileName(const std::string& path);
  const std::string& FileName() const { return fileName_; }
  // Installation: a file larger than 5 242 880 bytes is moved to ".bak" and started empty. True
  // when that happened.
  bool Rotate();
  // Deactivation: closes the file and forgets its name, so that no later line reopens it.
  void Close();

  void SorbexLogMessage(int level, const std::string& msg);

  LogWindowModel& Window() { return window_; }
  const LogWindowModel& Window() const { return window_; }

  static std::string RotationNotice(const std::string& displayName);
  // The opening status lines of installation, with their levels, in order.
  static std::vector<std::pair<int, std::string>> OpeningLines(const OptionNames& names, bool rotated,
                                                                const std::string& versionText,
                                                                const std::string& libraryPath);

 private:
  LogWindowModel window_;
  TTraceList& trace_;
  LogWriteFailure& failure_;
  LogFile file_;
  std::string fileName_;
};

}  // namespace sorbex::services
