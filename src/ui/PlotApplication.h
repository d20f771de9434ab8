#pragma once
// The Qt application that drawing a plot needs, on the calling thread: an existing one is used,
// else one is made for the object's life. Without QT_QPA_PLATFORM (or with it empty) it draws offscreen, so a machine
// with no display draws too.
#include <memory>
#include <string>

class QApplication;

namespace sorbex::ui {

class PlotApplication {
 public:
  PlotApplication();
  ~PlotApplication();
  PlotApplication(const PlotApplication&) = delete;
  PlotApplication& operator=(const PlotApplication&) = delete;

  // Empty when plots can be drawn on this thread, else why not.
  const std::string& Problem() const { return problem_; }

 private:
  // QApplication keeps argc and argv for its life.
  int argc_ = 0;
  char* argv_[4] = {};
  std::unique_ptr<QApplication> own_;
  std::string problem_;
};

}  // namespace sorbex::ui
