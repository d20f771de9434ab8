/*
 * Runs the step callback on its own std::jthread, every kPeriodMs once Start has been called,
 * polling every kStartPollMs until then. Each sleep ends early on the thread's stop request or on
 * deactivation, and the thread then leaves its loop. Exceptions from step are passed to
 * onException and the loop continues. Alive stays true from construction until Execute returns.
 */
#include "temperature/TThermThread.h"

#include <exception>
#include <sstream>

#include "platform/Waits.h"

namespace sorbex::temperature {

TThermThread::TThermThread(platform::Clock& clock, std::stop_token deactivation, std::function<void()> step,
                           std::function<void(const std::string&)> onException)
    : clock_(clock), deactivation_(std::move(deactivation)), step_(std::move(step)), onException_(std::move(onException)) {
  // Set before the thread is created, so Alive is already true when the constructor returns.
  alive_.store(true);
  thread_ = std::jthread([this](std::stop_token stop) { Execute(std::move(stop)); });
  std::ostringstream id;
  id << thread_.get_id();
  idText_ = id.str();
}

TThermThread::~TThermThread() { Stop(); }

void TThermThread::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void TThermThread::Execute(std::stop_token stop) {
  // A stop or deactivation before Start ends the thread without ever running step.
  while (!thermStart_.load()) {
    if (!platform::SleepUnlessStopped(clock_, kStartPollMs, stop, deactivation_)) {
      alive_.store(false);
      return;
    }
  }
  while (!stop.stop_requested() && !deactivation_.stop_requested()) {
    try {
      step_();
    } catch (const std::exception& e) {
      if (onException_) onException_(e.what());
    } catch (...) {
      if (onException_) onException_("unknown");
    }
    if (!platform::SleepUnlessStopped(clock_, kPeriodMs, stop, deactivation_)) break;
  }
  alive_.store(false);
}

}  // namespace sorbex::temperature
