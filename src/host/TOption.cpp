/*
 * Implements the option's host-facing entry points. Each one runs its work inside Guard, which
 * turns any exception into kFail and leaves the output untouched; otherwise Guard stores the
 * result and returns kOk. Measurement handles are resolved through KindOf to a registered kind and
 * its command class, and command handles through the context's command table. Unresolved handles
 * yield 1, 0 or the ERROR text, depending on the call. The option seams are replaced and read
 * under a mutex. The destructor deactivates the option through Uninstall when it is still active.
 */
#include "host/TOption.h"

#include <mutex>

#include "platform/Format.h"
#include "platform/Services.h"
#include "sequence/SequenceCodec.h"
#include "sequence/TextCommand.h"

namespace sorbex::host {
namespace {

// Seams() builds its object on first call; this mutex serialises the later replacements and reads.
std::mutex seamsMutex;
OptionSeams& Seams() {
  static OptionSeams seams;
  return seams;
}

// Runs body; an exception becomes a failing status and Value stays as it was.
template <typename T, typename Body>
HResult Guard(T& Value, Body&& body) {
  try {
    // The result is computed before Value is touched, so a throw inside body leaves Value as it
    // was.
    T result = body();
    Value = std::move(result);
    return kOk;
  } catch (...) {
    return kFail;
  }
}

constexpr const char* kError = "**ERROR**";

}  // namespace

void SetOptionSeams(OptionSeams seams) {
  std::lock_guard lock(seamsMutex);
  Seams() = std::move(seams);
}

OptionSeams CurrentSeams() {
  std::lock_guard lock(seamsMutex);
  // Returns a copy taken under the lock, so the caller keeps a consistent set even if
  // SetOptionSeams runs afterwards.
  return Seams();
}

// Only kinds with info and a nonzero handle match, so hMeasure 0 never resolves. The first match
// is returned.
RegisteredKind* OptionContext::KindOf(std::int32_t hMeasure) {
  for (auto& kind : kinds) {
    if (kind.info != nullptr && kind.handle != 0 && kind.handle == hMeasure) return &kind;
  }
  return nullptr;
}

TOption::TOption() = default;

TOption::~TOption() {
  // Deactivates through Uninstall when a context exists and the state is not already deactivated.
  // The returned status and value are discarded.
  if (ctx_ && platform::Services::Get().activation().State() != platform::Activation::kDeactivated) {
    std::int32_t ignored = 0;
    Uninstall(ignored);
  }
}

void TOption::Status(int level, const std::string& text) {
  // Status, Trace and the holdoff helpers do nothing while the context, logs or session they need
  // is missing.
  if (ctx_ && ctx_->logs) ctx_->logs->statusLine.ShowStatus(level, text);
}

void TOption::Trace(std::uint32_t type, const std::string& text) {
  if (ctx_ && ctx_->logs) ctx_->logs->trace.Add(type, text, true);
}

void TOption::SetHoldoff(double tag) {
  if (ctx_ && ctx_->session) ctx_->session->Platform().SetHoldoff(tag);
}

void TOption::ReleaseHoldoff(double tag) {
  if (ctx_ && ctx_->session) ctx_->session->Platform().ReleaseHoldoff(tag);
}

// Configure, QueryAbort and InitParams always succeed with value 0.
HResult TOption::Configure(std::int32_t& Value) {
  return Guard(Value, [] { return 0; });
}

HResult TOption::QueryAbort(std::int32_t, std::int32_t& Value) {
  return Guard(Value, [] { return 0; });
}

HResult TOption::InitParams(std::int32_t, std::int32_t, std::int32_t& Value) {
  return Guard(Value, [] { return 0; });
}

HResult TOption::Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate, std::int32_t& Value) {
  return Guard(Value, [&] { return DoInstall(hOption, hWnd, bSimulate); });
}

HResult TOption::Uninstall(std::int32_t& Value) {
  return Guard(Value, [&] { return DoUninstall(); });
}

HResult TOption::SubmitDatafile(const std::string& szDatafile, std::int32_t, std::int32_t& Value) {
  return Guard(Value, [&] {
    // Refused is 0 when SeqValidate(1) passes and 1 otherwise. The result and the file name are
    // traced.
    const std::int32_t refused = SeqValidate(1) ? 0 : 1;
    Trace(services::kTraceSequence, platform::Format("SubmitDatafile %d %s", refused, szDatafile));
    return refused;
  });
}

HResult TOption::RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams, std::int32_t& Value) {
  return Guard(Value, [&] {
    std::int32_t value = 1;
    // The holdoff is set before any check. It is released with tag 0.2 when the command is refused
    // or returns nonzero, and kept after a run that returns 0.
    SetHoldoff(0.1);
    RegisteredKind* kind = ctx_ ? ctx_->KindOf(hMeasure) : nullptr;
    // An unknown handle, or a kind whose validationMode is 0, skips validation and the run. It
    // returns 1, and since 1 is nonzero the holdoff is released.
    const int mode = kind != nullptr ? kind->info->validationMode : 0;
    // Only the first 25 characters of the parameters are traced.
    Trace(services::kTraceSequence, "RunSequenceMeasurement " + std::string(kind != nullptr ? kind->info->name : "") + " mode:" +
                   std::to_string(mode) + " " + szParams.substr(0, 25));
    const bool refused =
        mode != 0 && !SeqValidate(mode, kind->info->id == CommandKindId::Locate);
    if (mode != 0 && !refused) value = kind->commandClass->RunSeqCmd(szParams);
    if (refused || value != 0) ReleaseHoldoff(0.2);
    return value;
  });
}

HResult TOption::AbortMeasurement(std::int32_t hMeasure, std::int32_t bQuery, std::int32_t& Value) {
  return Guard(Value, [&] {
    RegisteredKind* kind = ctx_ ? ctx_->KindOf(hMeasure) : nullptr;
    // An unknown handle reports 0.
    return kind != nullptr ? kind->commandClass->AbortMeasure(bQuery) : 0;
  });
}

HResult TOption::DestroySeqCmd(std::int32_t, std::int32_t hSeqCmd, std::int32_t& Value) {
  // Without a context the delete reports 1.
  return Guard(Value, [&] { return ctx_ ? ctx_->commands.DeleteSeqCmd(hSeqCmd) : 1; });
}

HResult TOption::ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd, const std::string& szParams,
                                    std::int32_t& Value) {
  return Guard(Value, [&] {
    const auto space = szParams.find(' ');
    // The line must start with SRX2 and contain a space. For "SRX2 AC 1" the command parses "AC
    // 1"; "SRX2" alone returns 1.
    if (space == std::string::npos || space < 1 || szParams.rfind("SRX2", 0) != 0) return 1;
    RegisteredKind* kind = ctx_ ? ctx_->KindOf(hMeasure) : nullptr;
    sequence::TSequenceCmd* command = ctx_ ? ctx_->commands.LookUpSeqCmd(hSeqCmd) : nullptr;
    if (kind == nullptr || command == nullptr) return 1;
    // A longer line would be cut, and a cut line can parse to a different command.
    if (szParams.size() > sequence::kMaxSequenceLine) return 1;
    return command->ParseCommandString(szParams.substr(space + 1));
  });
}

HResult TOption::GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) {
  return Guard(Value, [&]() -> std::string {
    // The measurement handle is only checked for being registered. The text comes from the command
    // found by hSeqCmd, or is **ERROR** when either lookup fails.
    sequence::TSequenceCmd* command = ctx_ && ctx_->KindOf(hMeasure) ? ctx_->commands.LookUpSeqCmd(hSeqCmd) : nullptr;
    return command != nullptr ? command->GetEditorString() : kError;
  });
}

HResult TOption::GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd, std::string& Value) {
  return Guard(Value, [&]() -> std::string {
    sequence::TSequenceCmd* command = ctx_ && ctx_->KindOf(hMeasure) ? ctx_->commands.LookUpSeqCmd(hSeqCmd) : nullptr;
    return command != nullptr ? command->GetFileString() : kError;
  });
}

HResult TOption::GetToolbarString(std::int32_t hMeasure, std::int32_t, std::string& Value) {
  return Guard(Value, [&]() -> std::string {
    RegisteredKind* kind = ctx_ ? ctx_->KindOf(hMeasure) : nullptr;
    // The toolbar text is copied from the kind's info.
    return kind != nullptr ? std::string(kind->info->toolbar) : kError;
  });
}

HResult TOption::EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) {
  return Guard(Value, [&] {
    RegisteredKind* kind = ctx_ ? ctx_->KindOf(hMeasure) : nullptr;
    sequence::TSequenceCmd* command = ctx_ ? ctx_->commands.LookUpSeqCmd(hSeqCmd) : nullptr;
    if (kind == nullptr || command == nullptr) return 1;
    // Edit returning true maps to 0, and false to 1.
    return kind->commandClass->Edit(*command) ? 0 : 1;
  });
}

HResult TOption::GetClassItem(std::int32_t hMeasure, std::int32_t, std::int32_t hSeqCmd, std::int32_t& Value) {
  return Guard(Value, [&] {
    RegisteredKind* kind = ctx_ ? ctx_->KindOf(hMeasure) : nullptr;
    if (kind == nullptr) return 0;
    // original is null for an unknown hSeqCmd. Whatever Create builds from it is added as a host
    // command, and its host handle is returned. An unknown kind returns 0.
    const sequence::TSequenceCmd* original = ctx_->commands.LookUpSeqCmd(hSeqCmd);
    return ctx_->commands.AddHostCommand(kind->commandClass->Create(original)).meridanHandle;
  });
}

HResult TOption::GetTemperature(double* fTemp, std::int32_t* fStatus, std::int32_t& Value) {
  return Guard(Value, [&]() -> std::int32_t {
    // Without a session this returns 1 and leaves both outputs untouched. Null output pointers are
    // skipped.
    if (!ctx_ || !ctx_->session) return 1;
    double temperature = 0;
    std::int32_t status = 0;
    const int r = ctx_->session->OvenControl().GetTemperature(temperature, status);
    if (fTemp != nullptr) *fTemp = temperature;
    if (fStatus != nullptr) *fStatus = status;
    return r;
  });
}

// Failure whenever the oven does not take the command: the host must not wait for a temperature
// nobody drives.
HResult TOption::SetTemperature(double fTemp, double fRate, std::int32_t fApproach, std::int32_t& Value) {
  return Guard(Value, [&]() -> std::int32_t {
    // Without a session this returns 1; otherwise it returns the oven's own result.
    if (!ctx_ || !ctx_->session) return 1;
    return ctx_->session->OvenControl().SetTemperature(fTemp, fRate, fApproach);
  });
}

}  // namespace sorbex::host
