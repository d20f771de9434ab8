/*
 * Routes each received frame by its function code. SDO answers advance the node's SDO client,
 * heartbeats and a 50 ms watch timer feed NodeWatch, and emergencies and created transmit PDOs
 * become items for the callback pump. Callers of Upload and Download take a ticket per node, send
 * the request, then sleep on the process clock until the client is done or has been silent for the
 * SDO time-out. All sleepers share one stop_source; WakeLocked fires it and installs a fresh one,
 * so each sleeper rechecks its condition under mutex_.
 */
#include "cancomm/CanMaster.h"

#include "cancomm/BoardControl.h"
#include "cancomm/ZvApi.h"
#include "platform/Services.h"

namespace sorbex::cancomm {

CanMaster::CanMaster(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)),
      timeScale_(RealTimeScale()),
      sdoTimeoutMs_(static_cast<std::int64_t>(static_cast<double>(kDefaultSdoTimeoutMs) * timeScale_)),
      clock_(&platform::ProcessClock()) {
  // One SDO client for each index 0..kMaxNode, so a node number indexes sdo_ directly.
  sdo_.reserve(kMaxNode + 1);
  for (int node = 0; node <= kMaxNode; ++node) sdo_.push_back(std::make_unique<NodeSdo>(node));
  transport_->SetReceiver([this](const CanFrame& frame) { OnFrame(frame); });
  watchTimer_ = clock_->AddTimer(kWatchPeriodMs, kWatchPeriodMs, [this] { OnWatchTimer(); });
}

CanMaster::~CanMaster() { Close(); }

void CanMaster::Close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    for (auto& node : sdo_) node->client.Cancel(ZV_BOARD_CLOSED);
    WakeLocked();
  }
  // Done after releasing mutex_, since the watch timer and the transport's receiver both take it.
  clock_->CancelTimer(watchTimer_);
  transport_->Close();
  pump_.Stop();
}

void CanMaster::SetSdoTimeoutMs(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  // Zero or a negative value becomes 1 ms; unlike the constructor's default, this value is not
  // multiplied by the time scale.
  sdoTimeoutMs_ = std::max<std::int64_t>(ms, 1);
}

void CanMaster::WakeLocked() {
  wake_.request_stop();
  wake_ = std::stop_source{};
}

void CanMaster::SleepLocked(std::unique_lock<std::mutex>& lock, std::int64_t deadlineUs) {
  const std::int64_t now = clock_->NowUs();
  // The token is taken before unlocking, so a WakeLocked between the unlock and the sleep still
  // ends this sleep. With 1500 µs left the sleep is (1500 + 999) / 1000 = 2 ms; a passed deadline
  // still sleeps 1 ms.
  std::stop_token token = wake_.get_token();
  lock.unlock();
  // The manual clock moves one millisecond per step, so a driving caller runs the deliveries itself
  // and a worker checks again after each step; a real clock sleeps until woken or the deadline.
  const std::int64_t remainingMs = std::max<std::int64_t>((deadlineUs - now + 999) / 1000, 1);
  clock_->SleepFor(clock_->IsManual() ? 1 : remainingMs, token);
  lock.lock();
}

bool CanMaster::Send(const CanFrame& frame) { return transport_->Send(frame); }

SdoClient::Result CanMaster::Transfer(int node, const std::function<CanFrame(SdoClient&)>& start) {
  NodeSdo& sdo = *sdo_[static_cast<std::size_t>(node)];
  std::unique_lock lock(mutex_);
  if (closed_) return {ZV_BOARD_CLOSED, 0, {}};
  // One transfer at a time per node, in the order asked for.
  const std::uint64_t ticket = sdo.nextTicket++;
  while (sdo.serving != ticket && !closed_) SleepLocked(lock, clock_->NowUs() + sdoTimeoutMs_ * 1000);
  if (closed_) return {ZV_BOARD_CLOSED, 0, {}};

  // The request is built under the lock but sent without it; OnSdoResponse takes mutex_ when the
  // answer is received.
  const CanFrame request = start(sdo.client);
  sdo.lastActivityUs = clock_->NowUs();
  lock.unlock();
  const bool sent = Send(request);
  lock.lock();
  // A failed send ends the transfer at once with ZV_TRANSPORT_ERROR instead of waiting out the
  // time-out.
  if (!sent) sdo.client.Cancel(ZV_TRANSPORT_ERROR);

  std::optional<CanFrame> abortFrame;
  while (!sdo.client.Done()) {
    // The deadline follows lastActivityUs, which every answer refreshes, so a long segmented
    // transfer fails only when a single answer is late.
    const std::int64_t deadline = sdo.lastActivityUs + sdoTimeoutMs_ * 1000;
    if (clock_->NowUs() >= deadline) {
      // TimeOut ends the client and may return an abort frame for the node, which is sent once the
      // lock is released.
      abortFrame = sdo.client.TimeOut();
      break;
    }
    SleepLocked(lock, deadline);
  }
  SdoClient::Result result = sdo.client.TakeResult();
  // Advancing serving and waking releases the next ticket holder for this node.
  ++sdo.serving;
  WakeLocked();
  lock.unlock();
  if (abortFrame) Send(*abortFrame);
  return result;
}

SdoClient::Result CanMaster::Upload(int node, std::uint16_t index, std::uint8_t subindex, std::size_t capacity) {
  // The lambda captures by reference, which holds because Transfer calls start before it returns.
  return Transfer(node, [&](SdoClient& client) { return client.StartUpload(index, subindex, capacity); });
}

SdoClient::Result CanMaster::Download(int node, std::uint16_t index, std::uint8_t subindex,
                                      std::vector<std::uint8_t> data) {
  return Transfer(node, [&](SdoClient& client) { return client.StartDownload(index, subindex, std::move(data)); });
}

std::int16_t CanMaster::SendNmt(std::uint8_t command, int node) {
  // The NMT frame is the command byte then the node byte, on COB-ID 0.
  const std::array<std::uint8_t, 2> bytes{command, static_cast<std::uint8_t>(node)};
  return Send(CanFrame(cob::kNmt, bytes)) ? ZV_OK : ZV_TRANSPORT_ERROR;
}

std::int16_t CanMaster::WritePdo(int node, int pdo, std::span<const std::uint8_t, 8> data) {
  // Rpdo(1, 5) gives 0x205; all eight bytes are sent.
  return Send(CanFrame(cob::Rpdo(pdo, node), data)) ? ZV_OK : ZV_TRANSPORT_ERROR;
}

void CanMaster::CreatePdo(int node, int pdo) {
  std::lock_guard lock(mutex_);
  // Bit pdo (1..4) of the node's set enables delivery of that transmit PDO in OnFrame.
  pdos_[static_cast<std::size_t>(node)].set(static_cast<std::size_t>(pdo));
}

void CanMaster::AddNode(int node, std::int64_t guardMs, std::int64_t lifeFactor) {
  std::lock_guard lock(mutex_);
  if (guardMs <= 0) guardMs = NodeWatch::kDefaultGuardMs;
  // A guard of 100 ms with scale 3 puts the node on a 300 ms watch.
  watch_.Add(node, static_cast<std::int64_t>(static_cast<double>(guardMs) * timeScale_), lifeFactor, clock_->NowUs());
}

void CanMaster::DeleteNode(int node) {
  std::lock_guard lock(mutex_);
  watch_.Remove(node);
  // Clearing the node's PDO bits stops delivery of its transmit PDOs.
  pdos_[static_cast<std::size_t>(node)].reset();
}

std::int16_t CanMaster::SearchNode(int node) {
  {
    std::lock_guard lock(mutex_);
    // A recent heartbeat counts as found without bus traffic.
    if (watch_.HeardRecently(node, clock_->NowUs())) return ZV_OK;
  }
  // A node that sends no heartbeat still answers for its device type; an abort is an answer too.
  const SdoClient::Result result = Upload(node, 0x1000, 0, 4);
  if (result.status == ZV_SDO_ABORTED || result.status == ZV_BUFFER_TOO_SMALL) return ZV_OK;
  return result.status;
}

void CanMaster::OnSdoResponse(int node, const CanFrame& frame) {
  std::optional<CanFrame> next;
  {
    std::lock_guard lock(mutex_);
    NodeSdo& sdo = *sdo_[static_cast<std::size_t>(node)];
    // Answers that arrive when no transfer is active, such as after a time-out, are dropped.
    if (!sdo.client.Active()) return;
    next = sdo.client.OnResponse(frame);
    sdo.lastActivityUs = clock_->NowUs();
    // Waking only on completion leaves the waiting Transfer asleep through intermediate segments;
    // the next segment request is sent after unlocking.
    if (sdo.client.Done()) WakeLocked();
  }
  if (next) Send(*next);
}

void CanMaster::OnFrame(const CanFrame& frame) {
  const int node = cob::NodeOf(frame.id);
  // NodeOf gives 0 for NMT and SYNC (0x080) identifiers, so those frames are ignored.
  if (node == 0) return;
  // Example: 0x585 masks to 0x580, an SDO answer from node 5.
  const std::uint16_t function = cob::FunctionOf(frame.id);
  if (function == cob::kSdoTx) {
    OnSdoResponse(node, frame);
  } else if (function == cob::kHeartbeat) {
    if (frame.length < 1) return;
    std::vector<EventItem> events;
    {
      std::lock_guard lock(mutex_);
      // data[0] carries the heartbeat state. NodeWatch turns it into events, which are pushed
      // after the lock is released.
      events = watch_.OnHeartbeat(node, frame.data[0], clock_->NowUs());
    }
    for (const EventItem& event : events) pump_.Push(event);
  } else if (function == cob::kEmcy) {
    EmcyItem item;
    item.node = static_cast<std::uint8_t>(node);
    // Bytes 0–1 give the error code, byte 2 the description field and bytes 3–7 the data, whatever
    // the frame's length.
    item.errorCode = GetU16(&frame.data[0]);
    item.description = frame.data[2];
    std::copy_n(frame.data.begin() + 3, 5, item.data.begin());
    pump_.Push(item);
  } else if (const int pdo = cob::TpdoNumber(frame.id); pdo != 0) {
    {
      std::lock_guard lock(mutex_);
      // Identifier 0x185 is TPDO 1 of node 5; it is delivered only after CreatePdo(5, 1).
      if (!pdos_[static_cast<std::size_t>(node)].test(static_cast<std::size_t>(pdo))) return;
    }
    PdoItem item;
    item.node = static_cast<std::uint8_t>(node);
    item.pdo = static_cast<std::uint8_t>(pdo);
    item.length = frame.length;
    // Bytes past the received length read as 0, never as an earlier frame's.
    std::copy_n(frame.data.begin(), std::min<std::size_t>(frame.length, 8), item.data.begin());
    item.timeStamp = clock_->Seconds();
    pump_.Push(item);
  }
}

void CanMaster::OnWatchTimer() {
  std::vector<EventItem> events;
  {
    std::lock_guard lock(mutex_);
    // The timer may still fire while Close runs; once closed_ is set it does nothing.
    if (closed_) return;
    events = watch_.Check(clock_->NowUs());
  }
  for (const EventItem& event : events) pump_.Push(event);
}

}  // namespace sorbex::cancomm
