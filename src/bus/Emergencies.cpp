// TCAN: the emergency check of the poll tick and the handling of a fatal module fault.
#include "bus/EmergencyText.h"
#include "bus/TCAN.h"
#include "platform/Prompts.h"
#include "platform/Services.h"

namespace sorbex::bus {
namespace {

constexpr std::uint16_t kLastEmergencyObject = 0x2008;
constexpr std::int64_t kFaultWaitMs = 500;
constexpr int kStopReasonFault = 3;

}  // namespace

// Writes record and text only when it returns true. It needs a pending count above zero, an answer
// to object 0x2008 of at least 8 bytes, and a description number in byte 2 between 1 and the
// number of loaded description lines. Number 3, for example, picks EmergencyDescription[2].
bool TCAN::ModuleEmergency(TModule& module, bool budgeted, std::array<std::uint8_t, 8>& record, std::string& text) {
  int count = 0;
  if (module.ReadSDO(kParamPendingEmergencies, count) != 0) {
    count = 0;
    // Only a budgeted poll pays for a failed count read. FindEmergency stops polling the Sorbex
    // module once its budget reaches 0.
    if (budgeted) --link_->emergencyLog.sorbexPollBudget;
  }
  if (count <= 0) return false;
  std::vector<std::uint8_t> data;
  if (link_->ReadSDO(module.nodeId, kLastEmergencyObject, data, 0) != 0 || data.size() <= 7) return false;
  const std::size_t d = data[2];
  if (d == 0 || module.EmergencyDescription.size() < d) return false;
  std::copy_n(data.begin(), 8, record.begin());
  text = module.EmergencyDescription[d - 1];
  return true;
}

bool TCAN::FindEmergency(int& node, std::array<std::uint8_t, 8>& record, std::string& text) {
  // Modules are tried in a fixed order, Sorbex, motor, then oven, and the first one with an
  // emergency wins. The oven is asked only when it answers emergency polls.
  if (SorbexModule && link_->emergencyLog.sorbexPollBudget > 0 && ModuleEmergency(*SorbexModule, true, record, text)) {
    node = SorbexModule->nodeId;
    return true;
  }
  if (Motor && ModuleEmergency(*Motor, false, record, text)) {
    node = Motor->nodeId;
    return true;
  }
  if (Oven && Oven->AnswersEmergencyPoll() && ModuleEmergency(*Oven, false, record, text)) {
    node = Oven->nodeId;
    return true;
  }
  return false;
}

// Does not reset repeatCount; each caller does that after flushing.
void TCAN::ReportRepeats() {
  EmergencyLog& log = link_->emergencyLog;
  if (log.repeatCount <= 0) return;
  link_->ErrorStatus(-2, log.lastText + ". Message repeated " + std::to_string(log.repeatCount) + " times.");
}

void TCAN::CheckEmergencies(int mode) {
  EmergencyLog& log = link_->emergencyLog;
  // A non-zero operational state skips the whole check. HandleModuleFault sets state 2, so a fatal
  // fault stops later checks.
  if (log.stopped || link_->OperationalState() != 0) return;
  // Each pass takes one emergency off a module; a module that keeps reporting waits for the next tick.
  for (int pass = 0; pass < kMaxEmergencyPasses; ++pass) {
    int node = 0;
    std::array<std::uint8_t, 8> record{};
    std::string line;
    if (!FindEmergency(node, record, line)) break;
    // Records with another error code are dropped, but they still use up a pass.
    if ((record[0] | record[1] << 8) != kModuleErrorCode) continue;
    const int d = record[2];
    const std::string message = "Emcy " + std::to_string(node) + "," + std::to_string(d) + " " +
                                FormatEmergencyText(line, record);
    // Node 5 with description 3 gives key 1283. An unchanged key only counts a repeat; a new key
    // first flushes the old repeat count and then reports itself.
    const int key = node * 256 + d;
    if (key == log.lastKey) {
      ++log.repeatCount;
    } else {
      ReportRepeats();
      link_->ErrorStatus(-2, message);
      log.lastKey = key;
      log.lastText = message;
      log.repeatCount = 0;
    }
    // Mode 1 only reports; every other mode also checks for a fatal fault.
    if (mode != 1) HandleModuleFault(mode, node, message, record);
  }
  // Mode 2 flushes repeats at the end of each tick. lastKey is kept, so the same emergency on the
  // next tick is still counted as a repeat.
  if (mode == 2) {
    ReportRepeats();
    log.repeatCount = 0;
  }
}

void TCAN::HandleModuleFault(int mode, int node, const std::string&, const std::array<std::uint8_t, 8>& bytes) {
  // If either module already shows fault state 3, the fault is not handled again.
  for (const TModule* module : {SorbexModule.get(), Motor.get()}) {
    if (module && module->FaultState() == 3) return;
  }
  const BusNodes& nodes = link_->Nodes();
  // Only the motor and Sorbex nodes are handled; an oven emergency ends here.
  TModule* module = node == nodes.motor ? Motor.get() : node == nodes.sorbex ? SorbexModule.get() : nullptr;
  if (!module) return;
  // An empty text means the description number is not a fatal fault for this module.
  const std::string text = module->FatalFaultText(bytes[2]);
  if (text.empty()) return;
  module->MarkFaultHandled();
  link_->SetOperationalState(2);
  BusHooks& hooks = link_->hooks;
  if (link_->Family() == services::PlatformFamily::Kelvra) {
    std::string reply;
    // The reply is checked only when the query returns false; "SEQCTRL 0" is sent only when the
    // reply does not start with "0".
    if (!link_->PlatformCommand("SEQSTAT?", reply) && !reply.starts_with("0")) link_->PlatformCommand("SEQCTRL 0", reply);
  }
  if (hooks.markSampleNotLocated) hooks.markSampleNotLocated();
  platform::Dispatcher& ui = platform::UiDispatcher();
  auto show = [&](const std::string& shown) {
    link_->Status(2, shown);
    platform::Services::Get().prompts().Ask(platform::PromptKind::Error,
                                            platform::PromptKindCaption(platform::PromptKind::Error), shown,
                                            platform::PromptButtons::Ok);
  };
  if (hooks.measurementRunning && hooks.measurementRunning()) {
    if (hooks.stopMeasurementDialogs) hooks.stopMeasurementDialogs(kStopReasonFault);
    // The UI is pumped for 500 ms so the stopped dialogs or the abort can take effect before the
    // message box blocks.
    ui.PumpWait(kFaultWaitMs);
    show(text + "fault detected! Measuring stopped!. Option must be restarted.");
  } else {
    MotionAbort().store(true);
    ui.PumpWait(kFaultWaitMs);
    // Mode 2 shows no prompt when no measurement is running, but the status line is still not set
    // either, since show does both.
    if (mode != 2) show(text + "fault detected! Option must be restarted.");
  }
  if (hooks.shutDownMotor) hooks.shutDownMotor();
}

}  // namespace sorbex::bus
