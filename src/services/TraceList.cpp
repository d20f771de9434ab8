/*
 * Collects trace lines from any thread into a pending list under a recursive mutex. It mirrors
 * each line to the debug window and writes the list to the debug log file in one block when asked
 * and the log is on. Other threads can also post lines as WM_TRACELINE to the dispatcher window
 * registered here. The category switches and the on flag are atomics, read without the lock.
 */
#include "services/TraceList.h"

#include "services/BusTimeStamp.h"
#include "services/StatusMessages.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::services {

std::uint32_t TraceSwitchesFromText(const std::string& text) {
  static constexpr struct {
    const char* word;
    std::uint32_t bit;
  } kWords[] = {{"GPIB", kTraceGpib},         {"SORBEX", kTraceSorbex},         {"MOTOR", kTraceMotor},
                {"TOUCHDOWN", kTraceTouchdown}, {"OVEN", kTraceOven},         {"HYSTERESIS", kTraceHysteresis},
                {"ACSTEPS", kTraceAcSteps},   {"TAMRIX", kTraceTamrix},         {"SEQUENCE", kTraceSequence}};
  // Matching is by substring on the uppercased text: "motor, oven" gives 4 | 16 = 20. Unknown
  // words are ignored.
  const std::string upper = platform::ToUpperAscii(text);
  std::uint32_t switches = 0;
  for (const auto& w : kWords) {
    if (upper.find(w.word) != std::string::npos) switches |= w.bit;
  }
  return switches;
}

TTraceList::TTraceList(DebugLogWindowModel& window, LogWriteFailure& failure, platform::Dispatcher& dispatcher)
    : debugWindow_(window), failure_(failure), dispatcher_(dispatcher), file_(failure) {
  window_ = dispatcher_.RegisterWindow([this](const platform::Message& m) { HandleMessage(m); });
}

TTraceList::~TTraceList() {
  // Unregistered first, so no message arrives while the list is torn down.
  dispatcher_.UnregisterWindow(window_);
  std::lock_guard lock(lock_);
  data_.clear();
  file_.Close();
}

bool TTraceList::OpenDebugLog(const std::string& path) {
  std::lock_guard lock(lock_);
  // Closed before rotation and reopened after it, whether or not the file was moved.
  file_.Close();
  const bool rotated = RotateLogFile(path, kDebugLogLimit, failure_);
  file_.Open(path);
  return rotated;
}

void TTraceList::CloseDebugLog() {
  std::lock_guard lock(lock_);
  file_.Close();
}

void TTraceList::Add(std::uint32_t ttype, const std::string& s, bool bWrite) {
  if ((ttype & switches_.load()) == 0) return;
  Add(s, bWrite);
}

void TTraceList::Add(const std::string& s, bool bWrite) {
  // The time stamps are formatted before the lock is taken.
  const std::string line = platform::FormatDateTime(platform::ProcessClock().WallNow()) + " " +
                           platform::FormatFixed(BusTimeStamp(), 3) + " " + s;
  std::lock_guard lock(lock_);
  debugWindow_.Append(line);
  data_.push_back(line);
  if (bWrite) Update();
}

void TTraceList::Update() {
  std::lock_guard lock(lock_);
  // Pending lines are joined and written in a single call. When the log is on and open but nothing
  // is pending, neither branch acts.
  if (debugOn_.load() && !data_.empty() && file_.IsOpen()) {
    std::string text;
    for (const std::string& line : data_) text += line + "\n";
    file_.Write(text);
    data_.clear();
  } else if (!debugOn_.load() || !file_.IsOpen()) {
    // Nothing will write them: pending lines never pile up.
    data_.clear();
  }
}

bool TTraceList::HandleMessage(const platform::Message& message) {
  if (message.id != WM_TRACELINE) return false;
  try {
    // lock_ is recursive, so Add taking it again on this thread is allowed.
    std::lock_guard lock(lock_);
    Add(MessageText(message), message.wParam == 1);
  } catch (...) {
    // A trace line that cannot be added is lost; the message loop goes on.
  }
  return true;
}

std::vector<std::string> TTraceList::Pending() const {
  std::lock_guard lock(lock_);
  return data_;
}

}  // namespace sorbex::services
