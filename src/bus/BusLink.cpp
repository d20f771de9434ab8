/*
 * Implements the BusLink members that the header leaves out of line. These cover status and trace
 * output, raw SDO reads and writes with their trace lines, PDO writes, and the posting of UI work
 * and platform commands through the hooks. Both SDO transfers run only while the operational state
 * is below 2. Otherwise they return kNotOperationalStatus, and the device-state abort code still
 * goes to the trace. The two constructors differ only in where the simulation mask comes from: the
 * option's atomic, or one the link owns. MotionAbort is a single flag for the whole process,
 * shared by every link.
 */
#include "bus/BusLink.h"

#include <algorithm>

#include "bus/ModuleStatus.h"
#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {

// A function-local static, created on the first call and shared by every caller.
std::atomic<bool>& MotionAbort() {
  static std::atomic<bool> request{false};
  return request;
}

BusLink::BusLink(services::StatusLine& status, services::TTraceList& trace, std::atomic<int>& operationalState,
                 const std::atomic<std::int32_t>& simulationMask, services::PlatformFamily family, BusNodes nodes)
    : status_(status),
      trace_(trace),
      operationalState_(operationalState),
      simulationMask_(simulationMask),
      family_(family),
      nodes_(nodes) {}

// fixedSimulationMask_ is declared before simulationMask_, so it is initialised first and the
// reference binds to a live member; reordering those declarations would break this.
BusLink::BusLink(services::StatusLine& status, services::TTraceList& trace, std::atomic<int>& operationalState,
                 std::int32_t fixedSimulationMask, services::PlatformFamily family, BusNodes nodes)
    : status_(status),
      trace_(trace),
      operationalState_(operationalState),
      fixedSimulationMask_(fixedSimulationMask),
      simulationMask_(fixedSimulationMask_),
      family_(family),
      nodes_(nodes) {}

void BusLink::ErrorStatus(int mode, const std::string& status) {
  std::string text;
  // Mode 0 gets no prefix, modes above 1 get the error prefix, and any other non-zero mode,
  // negatives included, gets the warning prefix.
  if (mode > 1) {
    text = "CAN I/O Error, ";
  } else if (mode != 0) {
    text = "CAN I/O Warning, ";
  }
  Status(mode, text + status);
}

void BusLink::Status(int level, const std::string& text) { status_.Report(level, text); }

void BusLink::Trace(std::uint32_t type, const std::string& text, bool writeNow) { trace_.Add(type, text, writeNow); }

std::string RawSdoTraceHead(const char* label, int node, std::uint16_t index, std::uint8_t subindex,
                            std::size_t length) {
  return std::string(label) + std::to_string(node) + " " + platform::FormatHex(index, 4, true) + " " +
         std::to_string(subindex) + " len: " + std::to_string(length) + " ";
}

// The label, index and subindex are unused because head already carries them.
void BusLink::TraceSdo(const char*, int node, std::uint16_t, std::uint8_t, std::span<const std::uint8_t> data,
                       std::string head, int result, std::uint32_t abortCode) {
  // Only the sorbex node is traced, and only while its trace switch is on.
  if (node != nodes_.sorbex || !TraceOn(services::kTraceSorbex)) return;
  if (result != 0) head += platform::Format("err %d code %.4x ", result, static_cast<std::int64_t>(abortCode));
  if (!data.empty()) {
    head += "data: ";
    for (const std::uint8_t b : data) head += platform::FormatHex(b, 1, true);
  }
  Trace(services::kTraceSorbex, head);
}

int BusLink::ReadSDO(int node, std::uint16_t index, std::span<std::uint8_t> buffer, std::uint16_t& length,
                     std::uint8_t subindex) {
  // These defaults stand when the state blocks the transfer.
  int result = kNotOperationalStatus;
  std::uint32_t abortCode = cancomm::abort::kDeviceState;
  length = 0;
  if (OperationalState() < 2) {
    // The library takes a 16-bit capacity, so a 70000-byte buffer is offered as 65535.
    const auto capacity = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.size(), 0xFFFF));
    result = ZV_ReadSDO(Handle(), static_cast<std::uint8_t>(node), 1, index, subindex, &length, buffer.data(),
                        capacity, &abortCode);
    // A failed read reports no data, so the trace shows none and the vector overload shrinks its
    // buffer to empty.
    if (result != 0) length = 0;
  }
  TraceSdo("SdoRd:  ", node, index, subindex, buffer.first(length),
           RawSdoTraceHead("SdoRd:  ", node, index, subindex, length), result, abortCode);
  return result;
}

int BusLink::ReadSDO(int node, std::uint16_t index, std::vector<std::uint8_t>& data, std::uint8_t subindex,
                     std::size_t capacity) {
  // Zero-filled to the capacity for the read, then cut to the received length.
  data.assign(capacity, 0);
  std::uint16_t length = 0;
  const int result = ReadSDO(node, index, std::span<std::uint8_t>(data), length, subindex);
  data.resize(length);
  return result;
}

int BusLink::WriteSDO(int node, std::uint16_t index, std::span<const std::uint8_t> data, std::uint8_t subindex) {
  // The line is built before the transfer, its error part after it.
  std::string head = RawSdoTraceHead("SdoWr:  ", node, index, subindex, data.size());
  int result = kNotOperationalStatus;
  std::uint32_t abortCode = cancomm::abort::kDeviceState;
  if (OperationalState() < 2) {
    // A length that does not fit 16 bits is refused without calling the library, but it is still
    // traced.
    if (data.size() > 0xFFFF) {
      result = ZV_BAD_ARGUMENT;
    } else {
      result = ZV_WriteSDO(Handle(), static_cast<std::uint8_t>(node), 1, index, subindex,
                           static_cast<std::uint16_t>(data.size()), data.data(), &abortCode);
    }
  }
  TraceSdo("SdoWr:  ", node, index, subindex, data, std::move(head), result, abortCode);
  return result;
}

// Unlike the SDO transfers, this has no operational-state check and no trace.
int BusLink::WritePDO(int node, int pdo, const std::array<std::uint8_t, 8>& data) {
  return ZV_WritePDO(Handle(), static_cast<std::uint8_t>(node), static_cast<std::uint8_t>(pdo), data.data());
}

void BusLink::PostToUi(std::function<void()> work) {
  if (hooks.postToUi) {
    hooks.postToUi(std::move(work));
  } else {
    platform::UiDispatcher().PostTask(std::move(work));
  }
}

bool BusLink::PlatformCommand(const std::string& command, std::string& reply) {
  reply.clear();
  // A missing hook or a throwing hook both count as failure, so no exception leaves this call.
  if (!hooks.platformCommand) return true;
  try {
    return hooks.platformCommand(command, reply);
  } catch (...) {
    return true;
  }
}

}  // namespace sorbex::bus
