/*
 * Emulates a CANopen slave node on a transport. OnFrame handles frames under mutex_, routing NMT
 * commands, SDO requests for this node and matching receive PDOs. Notifications that must run
 * outside the lock, such as state changes, resets and PDO handling, are collected in a Later list
 * and run once the lock is released. Boot and heartbeat run on timers_ through Schedule, and the
 * bootEpoch_ and heartbeatEpoch_ counters let a pending timer see that a newer power cycle or
 * reset has replaced it. The remaining methods let tests set identity, descriptions, emergencies
 * and calibration lists, and inject faults such as silence, aborts and shortened answers.
 */
#include "sim/modules/CanSlave.h"

#include <algorithm>

#include "cancomm/SdoAbort.h"
#include "platform/Services.h"

namespace sorbex::sim::modules {

using cancomm::CanFrame;
namespace abort = cancomm::abort;
namespace cob = cancomm::cob;

namespace {

constexpr std::uint8_t kNmtStart = 0x01;
constexpr std::uint8_t kNmtStop = 0x02;
constexpr std::uint8_t kNmtPreOperational = 0x80;
constexpr std::uint8_t kNmtResetNode = 0x81;
constexpr std::uint8_t kNmtResetCommunication = 0x82;

}  // namespace

CanSlave::CanSlave(int node, std::unique_ptr<cancomm::Transport> port)
    : node_(node), clock_(&platform::ProcessClock()), port_(std::move(port)), server_(node, *this), timers_(*clock_) {
  AddStandardObjects();
  // The receiver is installed only after the standard objects exist, so an incoming frame finds a
  // complete dictionary.
  port_->SetReceiver([this](const CanFrame& frame) { OnFrame(frame); });
}

CanSlave::~CanSlave() { Shutdown(); }

// Calling this again does nothing because dead_ is already set. The port and timers are closed
// after the lock is released, and later timer callbacks see dead_ and return.
void CanSlave::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (dead_) return;
    dead_ = true;
    powered_ = false;
  }
  port_->Close();
  timers_.Close();
}

void CanSlave::AddStandardObjects() {
  ObjectDictionary& d = dictionary_;
  d.AddUnsigned(0x1000, 0, DataType::kUnsigned32, Access::kReadOnly, 401);
  d.AddUnsigned(0x1001, 0, DataType::kUnsigned8, Access::kReadOnly, 0);
  d.AddText(0x1008, 0, Access::kReadOnly, "");
  d.AddText(0x1009, 0, Access::kReadOnly, "");
  d.AddText(0x100A, 0, Access::kReadOnly, "");
  d.AddUnsigned(0x1017, 0, DataType::kUnsigned16, Access::kReadWrite, kDefaultHeartbeatMs);
  // ArmHeartbeatLocked bumps heartbeatEpoch_, so a timer still running on the old period is
  // dropped when it fires.
  d.SetWriteHook(0x1017, 0, [this](std::span<const std::uint8_t>) {
    // The new period applies from the next heartbeat, once the value is stored.
    Schedule(0, [this] {
      std::lock_guard lock(mutex_);
      ArmHeartbeatLocked();
    });
    return 0u;
  });
  d.AddUnsigned(0x2000, 0, DataType::kUnsigned8, Access::kReadOnly, 0);
  d.AddUnsigned(0x2003, 0, DataType::kUnsigned8, Access::kReadOnly, 0);
  d.SetReadHook(0x2003, 0, [this](std::vector<std::uint8_t>& value) {
    // The count is capped at 255 to fit the single byte.
    value.assign(1, static_cast<std::uint8_t>(std::min<std::size_t>(emergencies_.size(), 255)));
    return 0u;
  });
  // Sub 0 gives the line count and sub n gives line n-1; lines past the 255th cannot be reached.
  d.SetHandler(0x2004, {[this](std::uint8_t sub, std::vector<std::uint8_t>& out) -> std::uint32_t {
                          const std::size_t count = std::min<std::size_t>(descriptions_.size(), 255);
                          if (sub == 0) {
                            out.assign(1, static_cast<std::uint8_t>(count));
                            return 0;
                          }
                          if (sub > count) return abort::kNoSubindex;
                          const std::string& line = descriptions_[sub - 1];
                          out.assign(line.begin(), line.end());
                          return 0;
                        },
                        {}});
  // Each read removes the oldest emergency, so reading it twice gives two different records.
  d.SetHandler(0x2008, {[this](std::uint8_t sub, std::vector<std::uint8_t>& out) -> std::uint32_t {
                          if (sub != 0) return abort::kNoSubindex;
                          if (emergencies_.empty()) return abort::kNoData;
                          out.assign(emergencies_.front().begin(), emergencies_.front().end());
                          emergencies_.pop_front();
                          return 0;
                        },
                        {}});
  for (const std::uint16_t index : {CalibrationLists::kControl, CalibrationLists::kCursor, CalibrationLists::kValue}) {
    d.SetHandler(index, {[this, index](std::uint8_t sub, std::vector<std::uint8_t>& out) {
                           return calibration_.Read(index, sub, out, clock_->NowUs());
                         },
                         [this, index](std::uint8_t sub, std::span<const std::uint8_t> value) {
                           const std::int64_t now = clock_->NowUs();
                           const std::uint32_t code = calibration_.Write(index, sub, value, now);
                           // After a successful selection the node ignores SDO traffic for
                           // selectStallMs_. OnSdo then holds back even the answer to this write.
                           if (code == 0 && index == CalibrationLists::kControl && sub == 2 && selectStallMs_ > 0) {
                             unresponsiveUntilUs_ = now + selectStallMs_ * 1000;
                           }
                           return code;
                         }});
  }
  d.AddUnsigned(0x5FFF, 1, DataType::kUnsigned32, Access::kWriteOnly, 0);
  d.SetWriteHook(0x5FFF, 1, [this](std::span<const std::uint8_t> value) -> std::uint32_t {
    // Only kResetValue triggers the reset; any other value aborts with kValueRange.
    if (cancomm::GetU32(value.data()) != kResetValue) return abort::kValueRange;
    // The answer goes out first; the reset follows on the clock.
    Schedule(0, [this] {
      Later later;
      {
        std::lock_guard lock(mutex_);
        if (!powered_) return;
        // This is the same application reset an NMT reset-node command performs, and the hooks in
        // later run after the lock is released.
        BootLocked(true, later);
      }
      for (auto& f : later) f();
    });
    return 0;
  });
}

void CanSlave::PowerOn() {
  std::lock_guard lock(mutex_);
  if (dead_ || powered_) return;
  powered_ = true;
  // The first power-on stores a snapshot of the dictionary values, and each later power-on
  // restores it. Values written during a session are therefore lost across a power cycle, except
  // 0x2000 set through SetBootState.
  if (powerOnValues_) {
    dictionary_.RestoreValues(*powerOnValues_);
  } else {
    powerOnValues_ = dictionary_.StoredValues();
  }
  state_ = NmtState::kInitialising;
  // A power-off, or another power-on, before this timer fires changes bootEpoch_, so the stale
  // boot is skipped.
  const std::uint64_t epoch = ++bootEpoch_;
  Schedule(0, [this, epoch] {
    Later later;
    {
      std::lock_guard inner(mutex_);
      if (!powered_ || epoch != bootEpoch_) return;
      BootLocked(true, later);
    }
    for (auto& f : later) f();
  });
}

void CanSlave::PowerOff() {
  {
    std::lock_guard lock(mutex_);
    if (dead_ || !powered_) return;
    powered_ = false;
    // Bumping both epochs cancels any pending boot and any heartbeat chain.
    ++bootEpoch_;
    ++heartbeatEpoch_;
    state_ = NmtState::kInitialising;
    server_.Reset();
  }
  // OnPowerOff runs outside the lock.
  OnPowerOff();
}

bool CanSlave::Powered() const {
  std::lock_guard lock(mutex_);
  return powered_;
}

NmtState CanSlave::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void CanSlave::BootLocked(bool resetApplication, Later& later) {
  server_.Reset();
  if (resetApplication) {
    emergencies_.clear();
    calibration_.Reset();
    later.push_back([this] { OnReset(); });
  }
  state_ = NmtState::kInitialising;
  // The boot-up message is a single 0 byte on the heartbeat COB-ID, sent before the node enters
  // pre-operational and starts its heartbeat.
  const std::array<std::uint8_t, 1> bootUp{0};
  SendLocked(CanFrame(static_cast<std::uint16_t>(cob::kHeartbeat + node_), bootUp));
  SetStateLocked(NmtState::kPreOperational, later);
  ArmHeartbeatLocked();
}

void CanSlave::ArmHeartbeatLocked() {
  // The epoch is bumped before the period check, so a period of 0 still stops the old chain while
  // starting no new one.
  const std::uint64_t epoch = ++heartbeatEpoch_;
  const auto period = static_cast<std::int64_t>(dictionary_.Unsigned(0x1017, 0));
  if (!powered_ || period <= 0) return;
  Schedule(period, [this, epoch] {
    std::lock_guard lock(mutex_);
    if (!powered_ || epoch != heartbeatEpoch_) return;
    // The heartbeat byte is the numeric value of NmtState.
    const std::array<std::uint8_t, 1> state{static_cast<std::uint8_t>(state_)};
    SendLocked(CanFrame(static_cast<std::uint16_t>(cob::kHeartbeat + node_), state));
    ArmHeartbeatLocked();
  });
}

void CanSlave::SetStateLocked(NmtState state, Later& later) {
  // Setting the same state again sends no notification.
  if (state_ == state) return;
  state_ = state;
  later.push_back([this, state] { OnStateChanged(state); });
}

bool CanSlave::TalksLocked() const {
  return powered_ && (state_ == NmtState::kPreOperational || state_ == NmtState::kOperational);
}

void CanSlave::SendLocked(const CanFrame& frame) {
  if (!dead_) port_->Send(frame);
}

void CanSlave::Schedule(std::int64_t delayMs, std::function<void()> fn) {
  // The callback is skipped once the slave is dead, and fn runs without mutex_, so each fn takes
  // the lock itself.
  timers_.After(delayMs, [this, fn = std::move(fn)] {
    {
      std::lock_guard lock(mutex_);
      if (dead_) return;
    }
    fn();
  });
}

void CanSlave::OnFrame(const CanFrame& frame) {
  Later later;
  {
    std::lock_guard lock(mutex_);
    if (dead_ || !powered_) return;
    const std::uint16_t function = cob::FunctionOf(frame.id);
    if (frame.id == cob::kNmt) {
      // A node number of 0 addresses every node, and a frame shorter than 2 bytes is ignored.
      if (frame.length >= 2 && (frame.data[1] == 0 || frame.data[1] == node_)) OnNmt(frame.data[0], later);
    } else if (cob::NodeOf(frame.id) == node_ && function == cob::kSdoRx) {
      // SDO requests get an answer only in pre-operational or operational; a stopped node stays
      // silent.
      if (TalksLocked()) OnSdo(frame);
    } else if (const int pdo = ReceivePdoLocked(frame.id); pdo != 0 && state_ == NmtState::kOperational) {
      const std::vector<std::uint8_t> data(frame.data.begin(), frame.data.begin() + frame.length);
      later.push_back([this, pdo, data] { OnRpdo(pdo, data); });
    }
  }
  for (auto& f : later) f();
}

void CanSlave::OnNmt(std::uint8_t command, Later& later) {
  // A node that is still booting ignores every NMT command.
  if (state_ == NmtState::kInitialising) return;
  switch (command) {
    case kNmtStart:
      // A module in its boot loader has no application to start.
      if (dictionary_.Unsigned(0x2000, 0) == 0) SetStateLocked(NmtState::kOperational, later);
      break;
    case kNmtStop:
      SetStateLocked(NmtState::kStopped, later);
      break;
    case kNmtPreOperational:
      SetStateLocked(NmtState::kPreOperational, later);
      break;
    case kNmtResetNode:
    case kNmtResetCommunication: {
      // Reset node also resets the application: emergencies, calibration selection and OnReset.
      // Reset communication redoes only the SDO server, boot-up and heartbeat.
      const bool application = command == kNmtResetNode;
      state_ = NmtState::kInitialising;
      const std::uint64_t epoch = ++bootEpoch_;
      Schedule(0, [this, epoch, application] {
        Later after;
        {
          std::lock_guard lock(mutex_);
          if (!powered_ || epoch != bootEpoch_) return;
          BootLocked(application, after);
        }
        for (auto& f : after) f();
      });
      break;
    }
    default:
      break;
  }
}

void CanSlave::OnSdo(const CanFrame& frame) {
  // These requests are dropped without an answer, so the client's request times out.
  if (muted_ || clock_->NowUs() < unresponsiveUntilUs_ || frame.length != 8) return;
  const int ccs = frame.data[0] >> 5;
  // In the SDO protocol, ccs 1 and 2 start a download and an upload; only these carry the index
  // and subindex used for fault lookup, while segment frames pass straight through.
  if (ccs == 1 || ccs == 2) {
    const Key key{cancomm::GetU16(&frame.data[1]), frame.data[3]};
    // A muted object gets no answer, and the server is reset so no transfer is left half open.
    if (mutedObjects_.contains(key)) {
      server_.Reset();
      return;
    }
    if (auto it = aborts_.find(key); it != aborts_.end()) {
      server_.Reset();
      CanFrame answer;
      answer.id = static_cast<std::uint16_t>(cob::kSdoTx + node_);
      answer.length = 8;
      // The abort answer repeats the request's index and subindex and carries the injected code in
      // bytes 4 to 7.
      answer.data[0] = 0x80;
      std::copy_n(frame.data.begin() + 1, 3, answer.data.begin() + 1);
      cancomm::PutU32(&answer.data[4], it->second);
      SendLocked(answer);
      return;
    }
  }
  const std::optional<CanFrame> answer = server_.OnRequest(frame);
  // A write may have just made the module deaf (a calibration list selection).
  if (answer && clock_->NowUs() >= unresponsiveUntilUs_) SendLocked(*answer);
}

std::uint32_t CanSlave::ReadObject(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out) {
  const std::uint32_t code = dictionary_.Read(index, subindex, out);
  if (code != 0) return code;
  // An injected length can only shorten an answer. A 4-byte value with length 2 comes back as its
  // first 2 bytes.
  if (auto it = shortAnswers_.find({index, subindex}); it != shortAnswers_.end() && out.size() > it->second) {
    out.resize(it->second);
  }
  return 0;
}

std::uint32_t CanSlave::WriteObject(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value) {
  return dictionary_.Write(index, subindex, value);
}

void CanSlave::SetIdentity(const std::string& deviceName, const std::string& hardware, const std::string& software) {
  std::lock_guard lock(mutex_);
  dictionary_.SetRaw(0x1008, 0, {deviceName.begin(), deviceName.end()});
  dictionary_.SetRaw(0x1009, 0, {hardware.begin(), hardware.end()});
  dictionary_.SetRaw(0x100A, 0, {software.begin(), software.end()});
}

void CanSlave::SetDescriptions(std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  descriptions_ = std::move(lines);
}

int CanSlave::DescriptionNumber(const std::string& code) const {
  std::lock_guard lock(mutex_);
  int found = -1;
  for (std::size_t i = 0; i < descriptions_.size(); ++i) {
    // The last line that matches wins. Numbers start at 1, matching the 0x2004 subindex, and -1
    // means no match.
    if (descriptions_[i].starts_with(code)) found = static_cast<int>(i + 1);
  }
  return found;
}

void CanSlave::RaiseEmergency(std::uint16_t errorCode, std::uint8_t description, std::array<std::uint8_t, 5> data) {
  std::lock_guard lock(mutex_);
  std::array<std::uint8_t, 8> record{};
  cancomm::PutU16(record.data(), errorCode);
  record[2] = description;
  std::copy(data.begin(), data.end(), record.begin() + 3);
  // The queue is bounded, and the oldest record is dropped to make room.
  if (emergencies_.size() >= kEmergencyQueueLimit) emergencies_.pop_front();
  emergencies_.push_back(record);
  // The record is queued even while the node is silent, but it goes out on the bus only in
  // pre-operational or operational.
  if (TalksLocked()) SendLocked(CanFrame(static_cast<std::uint16_t>(cob::kEmcy + node_), record));
}

std::size_t CanSlave::PendingEmergencies() const {
  std::lock_guard lock(mutex_);
  return emergencies_.size();
}

void CanSlave::SetCalibrationList(std::uint8_t list, std::vector<CalibrationEntry> entries) {
  std::lock_guard lock(mutex_);
  calibration_.Set(list, std::move(entries));
}

std::optional<std::uint16_t> CanSlave::PdoCobIdLocked(std::uint16_t index, std::uint16_t predefined) {
  std::vector<std::uint8_t> value;
  // A missing or too-short COB-ID entry falls back to the predefined identifier.
  if (dictionary_.Read(index, 1, value) != 0 || value.size() < 4) return predefined;
  const std::uint32_t cobId = cancomm::GetU32(value.data());
  // With the invalid bit set the PDO is off, and no identifier matches or sends.
  if ((cobId & kPdoInvalid) != 0) return std::nullopt;
  return static_cast<std::uint16_t>(cobId & 0x7FF);
}

int CanSlave::ReceivePdoLocked(std::uint16_t id) {
  for (int n = 1; n <= 4; ++n) {
    // Receive PDO n takes its COB-ID from 0x1400+n-1, and the first match wins.
    if (PdoCobIdLocked(static_cast<std::uint16_t>(0x1400 + n - 1), cob::Rpdo(n, node_)) == id) return n;
  }
  return 0;
}

bool CanSlave::SendPdo(int n, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (!powered_ || state_ != NmtState::kOperational || n < 1 || n > 4) return false;
  const std::optional<std::uint16_t> id = PdoCobIdLocked(static_cast<std::uint16_t>(0x1800 + n - 1), cob::Tpdo(n, node_));
  if (!id) return false;
  SendLocked(CanFrame(*id, data));
  return true;
}

void CanSlave::SetBootState(std::uint8_t state) {
  std::lock_guard lock(mutex_);
  dictionary_.SetUnsigned(0x2000, 0, state);
  // A fault of the module itself: a power cycle keeps it.
  if (powerOnValues_) (*powerOnValues_)[{0x2000, 0}] = dictionary_.Raw(0x2000, 0);
}

void CanSlave::SetMuted(bool muted) {
  std::lock_guard lock(mutex_);
  muted_ = muted;
}

void CanSlave::SetUnresponsiveForMs(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  // A negative time is treated as 0, which ends any silence now.
  unresponsiveUntilUs_ = clock_->NowUs() + std::max<std::int64_t>(ms, 0) * 1000;
}

void CanSlave::MuteObject(std::uint16_t index, std::uint8_t subindex, bool muted) {
  std::lock_guard lock(mutex_);
  if (muted) {
    mutedObjects_.insert({index, subindex});
  } else {
    mutedObjects_.erase({index, subindex});
  }
}

void CanSlave::InjectAbort(std::uint16_t index, std::uint8_t subindex, std::uint32_t code) {
  std::lock_guard lock(mutex_);
  aborts_[{index, subindex}] = code;
}

void CanSlave::InjectShortAnswer(std::uint16_t index, std::uint8_t subindex, std::size_t length) {
  std::lock_guard lock(mutex_);
  shortAnswers_[{index, subindex}] = length;
}

void CanSlave::ClearInjectedFaults() {
  // Calibration busy and select-stall times are not touched here.
  std::lock_guard lock(mutex_);
  muted_ = false;
  unresponsiveUntilUs_ = 0;
  mutedObjects_.clear();
  aborts_.clear();
  shortAnswers_.clear();
}

void CanSlave::SetCalibrationBusyMs(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  calibration_.SetBusyMs(ms);
}

void CanSlave::SetCalibrationSelectStallMs(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  selectStallMs_ = std::max<std::int64_t>(ms, 0);
}

}  // namespace sorbex::sim::modules
