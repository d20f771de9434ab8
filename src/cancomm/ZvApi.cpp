/*
 * Implements the C entry points over CanMaster boards. ZV_InitBoard opens a transport from the
 * registry, wraps it in a CanMaster and stores it in a process-wide table under a 16-bit handle.
 * The other calls that take a handle look it up, which holds a shared pointer for the length of
 * the call. They then check their arguments and forward to the board or its callback pump. Queued
 * PDO, emergency and event items are drained one per call, and ZV_QUEUE_EMPTY is returned when
 * none are left.
 */
#include "cancomm/ZvApi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "cancomm/BoardControl.h"
#include "cancomm/CanMaster.h"
#include "platform/Services.h"

namespace sorbex::cancomm {
namespace {

constexpr std::uint8_t kNmtStart = 0x01;
constexpr std::uint8_t kNmtEnterPreOperational = 0x80;
// Handles run from 1 to 0x7FFF, which leaves 0 to mean no board.
constexpr std::uint16_t kMaxHandle = 0x7FFF;

class BoardTable {
 public:
  static BoardTable& Get() {
    static BoardTable table;
    return table;
  }
  std::uint16_t Add(std::shared_ptr<CanMaster> board) {
    std::lock_guard lock(mutex_);
    // Tries at most kMaxHandle candidates starting at next_, skipping handles still in use; when
    // the table is full, it returns 0.
    for (std::uint16_t tries = 0; tries < kMaxHandle; ++tries) {
      const std::uint16_t handle = next_;
      // The counter advances on each try and wraps from 0x7FFF to 1. If handle 5 is issued, next
      // is 6 even after 5 is released, so freed handles come back only after a wrap.
      next_ = next_ == kMaxHandle ? 1 : static_cast<std::uint16_t>(next_ + 1);
      if (!boards_.contains(handle)) {
        boards_.emplace(handle, std::move(board));
        return handle;
      }
    }
    return 0;
  }
  std::shared_ptr<CanMaster> Find(std::uint16_t handle) {
    std::lock_guard lock(mutex_);
    auto it = boards_.find(handle);
    return it == boards_.end() ? nullptr : it->second;
  }
  std::shared_ptr<CanMaster> Remove(std::uint16_t handle) {
    std::lock_guard lock(mutex_);
    auto it = boards_.find(handle);
    if (it == boards_.end()) return nullptr;
    // The board is handed back so the caller can close it after the table lock is released.
    auto board = std::move(it->second);
    boards_.erase(it);
    return board;
  }

 private:
  std::mutex mutex_;
  std::uint16_t next_ = 1;
  std::map<std::uint16_t, std::shared_ptr<CanMaster>> boards_;
};

std::shared_ptr<CanMaster> Board(std::uint16_t handle) { return BoardTable::Get().Find(handle); }

// SetRealTimeScale clamps the value to at least 1.0; this file only stores it and reads it back.
std::atomic<double> realTimeScale{1.0};

bool ValidNode(std::uint8_t node) { return node >= 1 && node <= kMaxNode; }
// Each node has four PDOs, numbered 1 to 4.
bool ValidPdo(std::uint8_t pdo) { return pdo >= 1 && pdo <= 4; }

}  // namespace

bool SetSdoTimeoutMs(std::uint16_t handle, std::int64_t ms) {
  auto board = Board(handle);
  if (!board) return false;
  board->SetSdoTimeoutMs(ms);
  return true;
}

void SetRealTimeScale(double scale) { realTimeScale.store(std::max(1.0, scale)); }

double RealTimeScale() { return realTimeScale.load(); }

bool WaitCallbacksIdle(std::uint16_t handle) {
  auto board = Board(handle);
  if (!board) return false;
  board->Pump().WaitIdle();
  return true;
}

}  // namespace sorbex::cancomm

using sorbex::cancomm::Board;
using sorbex::cancomm::CallbackPump;
using sorbex::cancomm::ValidNode;
using sorbex::cancomm::ValidPdo;

extern "C" {

int16_t ZV_InitBoard(uint16_t* handle, int32_t, int32_t, int32_t, int32_t) {
  // The handle is zeroed first, so every failure below leaves it at 0.
  if (handle == nullptr) return ZV_BAD_ARGUMENT;
  *handle = 0;
  auto transport = sorbex::cancomm::OpenRegisteredTransport();
  if (!transport) return ZV_TRANSPORT_ERROR;
  auto board = std::make_shared<sorbex::cancomm::CanMaster>(std::move(transport));
  const uint16_t opened = sorbex::cancomm::BoardTable::Get().Add(board);
  // When every handle is in use, the board is refused.
  if (opened == 0) return ZV_TOO_MANY_BOARDS;
  *handle = opened;
  return ZV_OK;
}

int16_t ZV_DefineCallbacks(uint16_t handle, ZV_Callback processData, ZV_Callback emergency,
                           ZV_Callback networkEvent, ZV_Callback sync) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  board->Pump().SetCallbacks({processData, emergency, networkEvent, sync});
  return ZV_OK;
}

int16_t ZV_InitInterface(uint16_t handle, int32_t, int32_t) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  board->Pump().Start();
  return ZV_OK;
}

int16_t ZV_AddNode(uint16_t handle, uint8_t node, int32_t, int32_t, int32_t guardTimeMs, int32_t lifeFactor) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (!ValidNode(node)) return ZV_BAD_ARGUMENT;
  // The guard time and life factor are passed on unchecked.
  board->AddNode(node, guardTimeMs, lifeFactor);
  return ZV_OK;
}

int16_t ZV_SearchNode(uint16_t handle, uint8_t node) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (!ValidNode(node)) return ZV_BAD_ARGUMENT;
  // Returns the board's own status rather than ZV_OK.
  return board->SearchNode(node);
}

int16_t ZV_SetOperational(uint16_t handle, uint8_t node) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  // Node 0 sends one NMT command to every node; any other number must be between 1 and kMaxNode.
  if (node != 0 && !ValidNode(node)) return ZV_BAD_ARGUMENT;
  return board->SendNmt(sorbex::cancomm::kNmtStart, node);
}

int16_t ZV_SetPreOperational(uint16_t handle, uint8_t node) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (node != 0 && !ValidNode(node)) return ZV_BAD_ARGUMENT;
  return board->SendNmt(sorbex::cancomm::kNmtEnterPreOperational, node);
}

int16_t ZV_DeleteNode(uint16_t handle, uint8_t node) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (!ValidNode(node)) return ZV_BAD_ARGUMENT;
  board->DeleteNode(node);
  return ZV_OK;
}

int16_t ZV_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, int32_t, int32_t, int32_t, int32_t, uint32_t,
                     int32_t) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (!ValidNode(node) || !ValidPdo(pdo)) return ZV_BAD_ARGUMENT;
  board->CreatePdo(node, pdo);
  return ZV_OK;
}

int16_t ZV_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                   uint16_t* length, uint8_t* data, uint16_t capacity, uint32_t* abortCode) {
  // These are zeroed before the checks, so a bad handle or argument leaves both at 0, and length
  // stays 0 after any failed transfer.
  if (length != nullptr) *length = 0;
  if (abortCode != nullptr) *abortCode = 0;
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  // Only SDO channel 1 is accepted, and a null data pointer is allowed only with zero capacity.
  if (!ValidNode(node) || channel != 1 || length == nullptr || (data == nullptr && capacity > 0)) {
    return ZV_BAD_ARGUMENT;
  }
  auto result = board->Upload(node, index, subindex, capacity);
  // The abort code is reported even when the status is a failure, so a server's abort code reaches
  // the caller.
  if (abortCode != nullptr) *abortCode = result.abortCode;
  if (result.status != ZV_OK) return result.status;
  // An empty result skips memcpy, which matters when data is null with zero capacity.
  if (!result.data.empty()) std::memcpy(data, result.data.data(), result.data.size());
  *length = static_cast<uint16_t>(result.data.size());
  return ZV_OK;
}

int16_t ZV_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                    uint16_t length, const uint8_t* data, uint32_t* abortCode) {
  if (abortCode != nullptr) *abortCode = 0;
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (!ValidNode(node) || channel != 1 || (data == nullptr && length > 0)) return ZV_BAD_ARGUMENT;
  // Copies the caller's bytes; a null pointer with length 0 gives an empty vector.
  std::vector<uint8_t> bytes(data, data + length);
  auto result = board->Download(node, index, subindex, std::move(bytes));
  if (abortCode != nullptr) *abortCode = result.abortCode;
  return result.status;
}

int16_t ZV_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t* data) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (!ValidNode(node) || !ValidPdo(pdo) || data == nullptr) return ZV_BAD_ARGUMENT;
  // The caller must supply 8 readable bytes, whatever the PDO's length.
  return board->WritePdo(node, pdo, std::span<const uint8_t, 8>(data, 8));
}

int16_t ZV_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length, uint8_t* data,
                     double* timeStamp) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  // timeStamp is the only optional output.
  if (node == nullptr || pdo == nullptr || length == nullptr || data == nullptr) return ZV_BAD_ARGUMENT;
  auto item = board->Pump().PopPdo();
  if (!item) return ZV_QUEUE_EMPTY;
  *node = item->node;
  *pdo = item->pdo;
  *length = item->length;
  // Copies the item's whole data buffer, which can be longer than length, so data must hold the
  // full buffer.
  std::memcpy(data, item->data.data(), item->data.size());
  if (timeStamp != nullptr) *timeStamp = item->timeStamp;
  return ZV_OK;
}

int16_t ZV_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode, uint8_t* description,
                           uint8_t* data) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (node == nullptr || errorCode == nullptr || description == nullptr || data == nullptr) return ZV_BAD_ARGUMENT;
  auto item = board->Pump().PopEmcy();
  if (!item) return ZV_QUEUE_EMPTY;
  *node = item->node;
  *errorCode = item->errorCode;
  *description = item->description;
  // As with PDOs, data receives the emergency item's whole buffer.
  std::memcpy(data, item->data.data(), item->data.size());
  return ZV_OK;
}

int16_t ZV_GetEvent(uint16_t handle, uint8_t* event, uint8_t* node, uint8_t* data1, uint8_t* data2) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  if (event == nullptr || node == nullptr || data1 == nullptr || data2 == nullptr) return ZV_BAD_ARGUMENT;
  auto item = board->Pump().PopEvent();
  if (!item) return ZV_QUEUE_EMPTY;
  *event = item->event;
  *node = item->node;
  *data1 = item->data1;
  *data2 = item->data2;
  return ZV_OK;
}

// No SYNC items are ever queued, so a valid handle always reports an empty queue.
int16_t ZV_CheckSync(uint16_t handle) { return Board(handle) ? ZV_QUEUE_EMPTY : ZV_BAD_HANDLE; }

// Seconds on the process clock, which belongs to no handle.
double ZV_TimeStamp(void) { return sorbex::platform::ProcessClock().Seconds(); }

int16_t ZV_ReleaseBoard(uint16_t handle) {
  auto board = Board(handle);
  if (!board) return ZV_BAD_HANDLE;
  // The callback thread cannot wait for itself to end.
  if (board->Pump().OnPumpThread()) return ZV_WRONG_THREAD;
  // The handle is removed before Close, so calls that come after it fail with ZV_BAD_HANDLE while
  // the board shuts down. If another release has already removed it, this call returns ZV_OK
  // without closing.
  board = sorbex::cancomm::BoardTable::Get().Remove(handle);
  if (board) board->Close();
  return ZV_OK;
}

}  // extern "C"
