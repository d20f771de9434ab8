#pragma once
// The main window's status line as a model: the label's text and colours, the time it was last
// written, and the path of every status line to the logs and the error count.
#include <cstdint>
#include <functional>
#include <string>

#include "services/ErrorCountModel.h"
#include "services/StatusLog.h"
#include "platform/Activation.h"
#include "platform/Dispatcher.h"

namespace sorbex::services {

enum class StatusColour { Normal, Warning, Error };  // normal; yellow; red with white text

struct StatusLabel {
  std::string text;
  StatusColour colour = StatusColour::Normal;
  std::int64_t statusTimerMs = 0;  // MsClock when the status line was last written
};

class StatusLine {
 public:
  // Registers a window with the dispatcher that takes WM_SHOWSTATUS from other threads.
  StatusLine(StatusLog& log, ErrorCountModel& errors, const platform::Activation& activation,
             platform::Dispatcher& dispatcher);
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // User-interface thread. Levels: 0 information, 1 warning, 2 error; -1 shown and logged, below
  // -1 logged only; a magnitude of 100 and more also counts an error; -99 is information that is
  // shown even after deactivation.
  void ShowStatus(int levelNumber, const std::string& statusString);
  // Any thread: shown at once on the dispatcher thread, else posted as WM_SHOWSTATUS.
  void Report(int levelNumber, std::string text);
  // User-interface thread: normal colours again, the text kept (a warning that has stood long enough).
  void RestoreColours();
  // WM_SHOWSTATUS, on the dispatcher thread.
  bool HandleMessage(const platform::Message& message);

  platform::WindowHandle Window() const { return window_; }
  const StatusLabel& Label() const { return label_; }
  // The real window repaints from here.
  void SetLabelChanged(std::function<void(const StatusLabel&)> changed) { changed_ = std::move(changed); }

  // |levelNumber| mod 100 with its sign.
  static int Level(int levelNumber);

 private:
  StatusLog& log_;
  ErrorCountModel& errors_;
  const platform::Activation& activation_;
  platform::Dispatcher& dispatcher_;
  platform::WindowHandle window_ = 0;
  StatusLabel label_;
  std::function<void(const StatusLabel&)> changed_;
};

}  // namespace sorbex::services
