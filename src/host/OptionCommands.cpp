// Menu commands and the validation that guards every sequence measurement.
#include <filesystem>

#include "host/TOption.h"
#include "platform/Format.h"
#include "platform/Services.h"

namespace sorbex::host {
namespace {

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptKind;
using platform::Services;

// Shows an information prompt with an OK button and ignores the answer.
void Tell(const std::string& text) {
  Services::Get().prompts().Ask(PromptKind::Information, "Information", text, PromptButtons::Ok);
}

// True only when the operator picks OK; any other answer counts as cancel.
bool OkToContinue(const std::string& text) {
  return Services::Get().prompts().Ask(PromptKind::Confirm, "Confirm", text, PromptButtons::OkCancel) ==
         PromptAnswer::Ok;
}

// State 1 means the option is still initializing; any other state gets the not-operational text
// naming the option.
std::string OperationalMessage(const OptionContext& c) {
  return c.operationalState == 1 ? "Software is initializing, please wait"
                                 : c.names.displayName +
                                       " is not operational. Please correct the problem and re-start the Option";
}

}  // namespace

// Runs every menu action whose identifier equals lMsgId, then any wizard macro with that
// identifier. With no installed context the call succeeds and does nothing, and any exception
// becomes kFail with Value unset.
HResult TOption::CommandMessage(std::int32_t lMsgId, std::int32_t, std::int32_t, std::int32_t& Value) {
  try {
    if (!ctx_) {
      Value = 0;
      return kOk;
    }
    OptionContext& c = *ctx_;
    OptionWindows& w = *c.windows;
    const MenuCommandIds& m = c.menu;
    // Every identifier is compared; an unassigned one (0) never matches.
    auto is = [lMsgId](std::int32_t id) { return id != 0 && id == lMsgId; };
    // The tests are independent rather than else-if, so entries that share an identifier would all
    // act.
    if (is(m.acSusceptibility)) w.Show(OptionWindow::AcMeasure);
    if (is(m.dcMagnetization)) w.Show(OptionWindow::DcMeasure);
    if (is(m.manualLocate)) {
      w.Show(OptionWindow::Locate);
      // The Locate window opens even while measuring; only the wizard is withheld.
      if (c.measuring) {
        Tell("Measuring is in process, you must stop measuring before running the Manual Locate Wizard");
      } else {
        w.OpenWizard(WizardPage::ManualLocate);
      }
    }
    if (is(m.centerSample)) w.Show(OptionWindow::CenterSample);
    if (is(m.installRemove)) {
      if (c.measuring) {
        Tell("Measuring is in process, you must stop measuring before running the Install/Remove Sample Wizard");
      } else {
        w.OpenWizard(WizardPage::InstallSample);
      }
    }
    if (is(m.datafileComment)) {
      std::error_code ec;
      // Needs a datafile that exists now; a filesystem error counts as missing.
      if (!c.currentDatafile.empty() && std::filesystem::exists(c.currentDatafile, ec)) {
        w.Show(OptionWindow::DatafileComment);
      } else {
        Tell("Please select a datafile before adding a comment.");
      }
    }
    if (is(m.statusLog)) w.Show(OptionWindow::StatusLog);
    if (is(m.debugLog)) w.Show(OptionWindow::DebugLog);
    if (is(m.errorCount)) w.Show(OptionWindow::ErrorCount);
    if (is(m.about)) w.Show(OptionWindow::About);
    for (const WizardMacro& macro : c.wizardMacros) {
      // The wizards folder and the file name are joined with no separator added.
      if (is(macro.menuId)) c.host.RunMacro(c.folders.wizards + macro.fileName);
    }
    Value = 0;
    return kOk;
  } catch (...) {
    return kFail;
  }
}

// Checks the operational state, the centre, the datafile and the field, in that order. Mode 1 asks
// the operator and may stop; mode 2 only writes status lines for the datafile and field fallbacks.
// Passing centring as true waives the centre check.
bool TOption::SeqValidate(int mode, bool centring) {
  if (!ctx_) return false;
  OptionContext& c = *ctx_;
  const bool interactive = mode == 1;

  // An option that is not operational refuses in every mode.
  if (c.operationalState != 0) {
    const std::string message = OperationalMessage(c);
    Status(1, message);
    if (interactive) Tell(message);
    return false;
  }
  // The centre the sample location keeps: one value for the runs, the locate code and this check.
  const double centre = c.session ? c.session->SampleCenter() : config::NotSetValue;
  // Without a session the centre counts as unset too.
  if (centre == config::NotSetValue && !centring) {
    Status(1, "Unable to start sequence or macro. The sample must be centered before SORBEX commands can be run.");
    if (interactive) Tell("The Sample must be centered before measuring.");
    return false;
  }

  std::error_code ec;
  if (c.currentDatafile.empty()) {
    if (interactive && !OkToContinue("No Datafile Specified for Sequence. OK to use Default or CANCEL to quit")) {
      return false;
    }
    // Outside mode 1, an empty datafile never stops the run, and this status line is written in
    // every mode.
    Status(0, "No Datafile Specified for Sequence, using default.");
  } else if (!std::filesystem::exists(c.currentDatafile, ec)) {
    if (interactive && !OkToContinue("Unable to open Datafile. OK to use Default or CANCEL to quit")) return false;
    // A datafile that is named but missing is logged only in mode 2, unlike the empty case.
    if (mode == 2) Status(0, "No Datafile Specified for Sequence, using default.");
  }

  double field = 0;
  std::int32_t fieldStatus = 0;
  const std::int32_t rc = c.host.GetField(field, fieldStatus);
  // The field counts as known only when GetField returns 0 and the status is 1 to 8 or 12; for
  // example, status 9 or rc -1 leads to the prompt.
  const bool fieldKnown = rc == 0 && ((fieldStatus >= 1 && fieldStatus <= 8) || fieldStatus == 12);
  if (!fieldKnown) {
    if (interactive &&
        !OkToContinue("Unable to measure the magnetic field.  OK to continue sequence or CANCEL to quit")) {
      return false;
    }
    if (mode == 2) Status(1, "Unable to measure the magnetic field. Measurements may be inaccurate.");
  }

  Trace(services::kTraceSequence, platform::Format("SeqValidate mode,online,ctr,fstat,df %d %d %g %d %s", mode, c.operationalState.load(),
                              centre, fieldStatus, c.currentDatafile));
  // Also reached after the operator accepted a default datafile or an unknown field.
  return true;
}

}  // namespace sorbex::host
