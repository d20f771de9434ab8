/*
 * Provides the Qt widget application that a plot needs. An existing instance is checked and
 * reused; otherwise one is created, offscreen unless a platform is set.
 */
#include "ui/PlotApplication.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

namespace sorbex::ui {

namespace {
char kProgram[] = "sorbex";
char kPlatformSwitch[] = "-platform";
char kOffscreen[] = "offscreen";
}  // namespace

PlotApplication::PlotApplication() {
  // On either problem own_ stays empty and nothing is created, so callers must check Problem().
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    if (qobject_cast<QApplication*>(existing) == nullptr) {
      problem_ = "plots need a Qt widget application, and this process runs another kind";
    } else if (existing->thread() != QThread::currentThread()) {
      problem_ = "plots are drawn on the thread that runs the Qt application, not on this one";
    }
    return;
  }
  // argv_ starts zeroed, so the entry after the last argument stays null.
  argv_[argc_++] = kProgram;
  // An argument rather than the variable: other threads may be reading the environment.
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform == nullptr || *platform == '\0') {
    argv_[argc_++] = kPlatformSwitch;
    argv_[argc_++] = kOffscreen;
  }
  own_ = std::make_unique<QApplication>(argc_, argv_);
}

PlotApplication::~PlotApplication() = default;

}  // namespace sorbex::ui
