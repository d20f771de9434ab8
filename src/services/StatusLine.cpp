/*
 * Turns a level number and text into the status label, the status log and the error count. Lines
 * from other threads reach the user-interface thread through a dispatcher window registered here.
 * ShowStatus does the work on that thread, and Report and HandleMessage are the two ways in from
 * elsewhere. The changed callback is called after every label update.
 */
#include "services/StatusLine.h"

#include <cstdlib>

#include "services/StatusMessages.h"
#include "platform/Services.h"

namespace sorbex::services {

StatusLine::StatusLine(StatusLog& log, ErrorCountModel& errors, const platform::Activation& activation,
                       platform::Dispatcher& dispatcher)
    : log_(log), errors_(errors), activation_(activation), dispatcher_(dispatcher) {
  // The window lives until the destructor unregisters it, so a post made after that is dropped.
  window_ = dispatcher_.RegisterWindow([this](const platform::Message& m) { HandleMessage(m); });
}

StatusLine::~StatusLine() { dispatcher_.UnregisterWindow(window_); }

int StatusLine::Level(int levelNumber) {
  // Examples: 250 gives 50, -101 gives -1 and 101 gives 1.
  const auto magnitude = static_cast<int>(std::llabs(levelNumber) % 100);
  return levelNumber < 0 ? -magnitude : magnitude;
}

void StatusLine::ShowStatus(int levelNumber, const std::string& statusString) {
  // -99 is rewritten to 0 before the deactivation check, so it is the only number that still gets
  // through after deactivation.
  if (levelNumber == -99) {
    levelNumber = 0;
  } else if (activation_.Deactivated()) {
    return;
  }
  const int level = Level(levelNumber);
  label_.statusTimerMs = platform::MsClock();
  // Below -1 only the log gets the line. The label keeps its old text but still gets a new time
  // and colour.
  if (level >= -1) label_.text = statusString;
  log_.SorbexLogMessage(level, statusString);
  label_.colour = level == 1 ? StatusColour::Warning : level >= 2 ? StatusColour::Error : StatusColour::Normal;
  if (changed_) changed_(label_);
  // Uses the raw number, so 101 is logged as a warning and also counts an error.
  if (std::llabs(levelNumber) / 100 > 0) errors_.AddError(statusString);
}

void StatusLine::Report(int levelNumber, std::string text) {
  if (dispatcher_.IsDispatcherThread()) {
    ShowStatus(levelNumber, text);
  } else {
    PostStatus(dispatcher_, window_, levelNumber, std::move(text));
  }
}

void StatusLine::RestoreColours() {
  label_.colour = StatusColour::Normal;
  if (changed_) changed_(label_);
}

bool StatusLine::HandleMessage(const platform::Message& message) {
  if (message.id != WM_SHOWSTATUS) return false;
  try {
    ShowStatus(static_cast<int>(message.wParam), MessageText(message));
  } catch (...) {
    // A status line that cannot be shown is lost; the message loop goes on.
  }
  return true;
}

}  // namespace sorbex::services
