#pragma once
// The debug trace: lines from any thread, switched per category, shown in the debug log window
// and written to the debug log file while the debug log is on.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "services/LogFile.h"
#include "services/LogWindowModel.h"
#include "platform/Dispatcher.h"

namespace sorbex::services {

// Trace switches (the TRACE setting's words).
enum TraceType : std::uint32_t {
  kTraceGpib = 1,
  kTraceSorbex = 2,
  kTraceMotor = 4,
  kTraceTouchdown = 8,
  kTraceOven = 16,
  kTraceHysteresis = 32,
  kTraceAcSteps = 64,
  kTraceTamrix = 128,
  kTraceSequence = 256,
};

// The switches named in a TRACE text (case-insensitive words anywhere in it).
std::uint32_t TraceSwitchesFromText(const std::string& text);

class TTraceList {
 public:
  // Registers a window with the dispatcher that takes WM_TRACELINE for the debug log window.
  TTraceList(DebugLogWindowModel& window, LogWriteFailure& failure, platform::Dispatcher& dispatcher);
  ~TTraceList();
  TTraceList(const TTraceList&) = delete;
  TTraceList& operator=(const TTraceList&) = delete;

  void SetSwitches(std::uint32_t switches) { switches_.store(switches); }
  std::uint32_t Switches() const { return switches_.load(); }
  // On: the DEBUG MODE setting is nonzero or a switch is set.
  void SetDebugLogOn(bool on) { debugOn_.store(on); }
  bool DebugLogOn() const { return debugOn_.load(); }

  // Opens the debug log for appending (creating it), after moving it to ".bak" when it is larger
  // than 25 MB. True when it was moved.
  bool OpenDebugLog(const std::string& path);
  void CloseDebugLog();

  // Any thread. The typed form adds the line only when ttype shares a bit with the switches.
  void Add(std::uint32_t ttype, const std::string& s, bool bWrite);
  void Add(const std::string& s, bool bWrite);
  // Writes the pending lines when the debug log is on and open; otherwise drops them.
  void Update();

  // WM_TRACELINE, on the dispatcher thread.
  bool HandleMessage(const platform::Message& message);
  platform::WindowHandle Window() const { return window_; }

  std::vector<std::string> Pending() const;
  std::recursive_mutex& Lock() { return lock_; }

 private:
  DebugLogWindowModel& debugWindow_;
  LogWriteFailure& failure_;
  platform::Dispatcher& dispatcher_;
  platform::WindowHandle window_ = 0;
  std::atomic<std::uint32_t> switches_{0};
  std::atomic<bool> debugOn_{false};
  mutable std::recursive_mutex lock_;
  std::vector<std::string> data_;
  LogFile file_;
};

}  // namespace sorbex::services
