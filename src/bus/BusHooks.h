#pragma once
// What the bus events reach of parts of the option that are built elsewhere (platform services,
// measurement dialogs, motor, sample location). Every seam has a safe default, so a link without
// them connects and reports; the option fills them when it wires the connect sequence, before
// InitComm (the callback thread reads them while the link is open).
#include <atomic>
#include <functional>
#include <string>

namespace sorbex::bus {

// The process-wide request that ends any motion of the motor.
std::atomic<bool>& MotionAbort();

struct BusHooks {
  // A platform text command and its reply; true means failure (default: nothing sent, failure).
  // Called on the user-interface thread only.
  std::function<bool(const std::string& command, std::string& reply)> platformCommand;
  // An AC or DC measurement is running (default: none).
  std::function<bool()> measurementRunning;
  // Stops both measurement dialogs' runs with a reason (default: nothing to stop).
  std::function<void(int reason)> stopMeasurementDialogs;
  // Raises the stop-AC and stop-DC measurement requests. Called on the bus callback thread: it
  // must only set flags (default: nothing).
  std::function<void()> requestMeasurementStop;
  // Marks the sample centre as not located (default: nothing).
  std::function<void()> markSampleNotLocated;
  // Lowers the sample and switches the motor off (default: nothing).
  std::function<void()> shutDownMotor;
  // A debug line of the temperature tracker: label and two values, traced when the tracker's debug
  // switch is on (default: nothing). Any thread; must not block.
  std::function<void(const std::string& label, double first, double second)> tracePhasor;
  // Runs work on the user-interface thread (default: the process dispatcher's PostTask).
  std::function<void(std::function<void()>)> postToUi;
};

}  // namespace sorbex::bus
