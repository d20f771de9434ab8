/*
 * Gives each operator window a printable name and implements a window set that acts on no real
 * windows. It records every request as a text event and tracks which windows are currently shown.
 * Create and OpenWizard only record. Show and Hide also add the window to, or remove it from, the
 * shown list, and CloseAll empties that list. Events and IsShown read under the same mutex as the
 * writers, so requests from several threads land in one ordered log.
 */
#include "host/OptionWindows.h"

#include <algorithm>

namespace sorbex::host {

const char* WindowName(OptionWindow window) {
  switch (window) {
    case OptionWindow::Loading: return "Loading";
    case OptionWindow::About: return "About";
    case OptionWindow::DebugLog: return "DebugLog";
    case OptionWindow::StatusLog: return "StatusLog";
    case OptionWindow::ErrorCount: return "ErrorCount";
    case OptionWindow::Main: return "Main";
    case OptionWindow::PlatformChannels: return "PlatformChannels";
    case OptionWindow::DataMapping: return "DataMapping";
    case OptionWindow::SeqEditorAC: return "SeqEditorAC";
    case OptionWindow::SeqEditorDC: return "SeqEditorDC";
    case OptionWindow::Locate: return "Locate";
    case OptionWindow::CenterSample: return "CenterSample";
    case OptionWindow::DatafileComment: return "DatafileComment";
    case OptionWindow::DatafileTitle: return "DatafileTitle";
    case OptionWindow::SampleProperties: return "SampleProperties";
    case OptionWindow::SeqLocate: return "SeqLocate";
    case OptionWindow::SeqTouchdown: return "SeqTouchdown";
    case OptionWindow::SeqComment: return "SeqComment";
    case OptionWindow::SeqDatafile: return "SeqDatafile";
    case OptionWindow::SampleWizard: return "SampleWizard";
    case OptionWindow::AcMeasure: return "AcMeasure";
    case OptionWindow::DcMeasure: return "DcMeasure";
    case OptionWindow::MvsField: return "MvsField";
    case OptionWindow::MvsTemp: return "MvsTemp";
    case OptionWindow::SampleOffset: return "SampleOffset";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

void HeadlessWindows::Record(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

void HeadlessWindows::Create(OptionWindow window, bool vantorMode) {
  Record(std::string("create ") + WindowName(window) + (vantorMode ? " (Vantor)" : ""));
}

void HeadlessWindows::Show(OptionWindow window) {
  Record(std::string("show ") + WindowName(window));
  // Record takes and releases the lock before this point, so the event and the shown-list update
  // are two separate critical sections. The find keeps a window listed once however often it is
  // shown.
  std::lock_guard lock(mutex_);
  if (std::find(shown_.begin(), shown_.end(), window) == shown_.end()) shown_.push_back(window);
}

void HeadlessWindows::Hide(OptionWindow window) {
  Record(std::string("hide ") + WindowName(window));
  std::lock_guard lock(mutex_);
  // std::erase removes every copy of the window. Hiding a window that was never shown only records
  // the event.
  std::erase(shown_, window);
}

void HeadlessWindows::OpenWizard(WizardPage page) {
  // Any page other than InstallSample is logged as ManualLocate.
  Record(std::string("wizard ") + (page == WizardPage::InstallSample ? "InstallSample" : "ManualLocate"));
}

void HeadlessWindows::CloseAll() {
  Record("close all");
  std::lock_guard lock(mutex_);
  shown_.clear();
}

std::vector<std::string> HeadlessWindows::Events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while other threads keep recording.
  return events_;
}

bool HeadlessWindows::IsShown(OptionWindow window) const {
  std::lock_guard lock(mutex_);
  return std::find(shown_.begin(), shown_.end(), window) != shown_.end();
}

}  // namespace sorbex::host
