#pragma once
// The CANopen slave every emulated module is built on: object dictionary with SDO server, NMT
// states, boot-up and heartbeat, emergencies with the module's pending queue (0x2003 count, 0x2008
// read and dequeued), the description table (0x2004), identity (0x1008 to 0x100A), boot state
// (0x2000), the reset command (0x5FFF sub 1), the calibration lists (0x2050 to 0x2052), the PDO
// identifiers of the communication objects a module defines (0x1400.., 0x1800.. sub 1), and fault
// injection. All its work runs on the process clock (frames arrive as clock timers, heartbeats are
// clock timers), so on a manual clock it moves only when the test advances the clock.
//
// A derived module adds its objects in its constructor through Locked(), schedules its own work
// with Schedule(), and must call Shutdown() first thing in its destructor.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cancomm/Transport.h"
#include "platform/Clock.h"
#include "platform/TimerGroup.h"
#include "sim/modules/CalibrationLists.h"
#include "sim/modules/ObjectDictionary.h"
#include "sim/modules/SdoServer.h"

namespace sorbex::sim::modules {

enum class NmtState : std::uint8_t { kInitialising = 0, kStopped = 4, kOperational = 5, kPreOperational = 0x7F };

class CanSlave : private ObjectAccess {
 public:
  // Written to 0x5FFF sub 1, resets the module ("rset" in ASCII, little-endian).
  static constexpr std::uint32_t kResetValue = 0x74657372;
  static constexpr std::int64_t kDefaultHeartbeatMs = 200;
  static constexpr std::size_t kEmergencyQueueLimit = 32;
  // Bit 31 of a PDO's identifier: the PDO is switched off.
  static constexpr std::uint32_t kPdoInvalid = 0x80000000u;

  // The slave listens on port from now on, but says nothing until PowerOn.
  CanSlave(int node, std::unique_ptr<cancomm::Transport> port);
  ~CanSlave() override;
  CanSlave(const CanSlave&) = delete;
  CanSlave& operator=(const CanSlave&) = delete;

  int Node() const { return node_; }
  // Boots (boot-up message, pre-operational, heartbeats). Off: silent, state lost; the next
  // power-on brings back the dictionary's values of the first one, as a module's power cycle does.
  void PowerOn();
  void PowerOff();
  bool Powered() const;
  NmtState State() const;
  // Stops all work and leaves the bus; idempotent.
  void Shutdown();

  void SetIdentity(const std::string& deviceName, const std::string& hardware, const std::string& software);
  void SetDescriptions(std::vector<std::string> lines);
  // The 1-based number of the last description line that begins with code, -1 when none does.
  int DescriptionNumber(const std::string& code) const;
  // Sends an emergency frame (when pre-operational or operational) and queues it for 0x2008.
  void RaiseEmergency(std::uint16_t errorCode, std::uint8_t description, std::array<std::uint8_t, 5> data = {});
  std::size_t PendingEmergencies() const;
  void SetCalibrationList(std::uint8_t list, std::vector<CalibrationEntry> entries);
  // Transmit PDO n (1..4) on the identifier of 0x1800 + n - 1 sub 1 when the module has that
  // object, else on the predefined one; only an operational module sends process data, and none
  // while bit 31 of the identifier switches the PDO off. False when not sent.
  bool SendPdo(int n, std::span<const std::uint8_t> data);

  // Fault injection.
  void SetBootState(std::uint8_t state);            // not 0: the module sits in its boot loader
  void SetMuted(bool muted);                        // answers no SDO at all
  void SetUnresponsiveForMs(std::int64_t ms);       // answers no SDO for a while
  void MuteObject(std::uint16_t index, std::uint8_t subindex, bool muted = true);
  void InjectAbort(std::uint16_t index, std::uint8_t subindex, std::uint32_t code);
  void InjectShortAnswer(std::uint16_t index, std::uint8_t subindex, std::size_t length);
  void ClearInjectedFaults();
  void SetCalibrationBusyMs(std::int64_t ms);       // below 0: the list never gets ready
  void SetCalibrationSelectStallMs(std::int64_t ms);  // no SDO answers for a while after a selection

  // Runs f with the dictionary under the slave's lock; f must not call the slave.
  template <typename F>
  auto Locked(F&& f) {
    std::lock_guard lock(mutex_);
    return f(dictionary_);
  }

 protected:
  // Runs fn (without the slave's lock) after delayMs on the process clock, unless shut down first.
  // Callable with or without the slave's lock.
  void Schedule(std::int64_t delayMs, std::function<void()> fn);
  // Called without the slave's lock.
  virtual void OnStateChanged(NmtState /*state*/) {}
  virtual void OnRpdo(int /*pdo*/, std::span<const std::uint8_t> /*data*/) {}
  virtual void OnReset() {}
  // Called without the slave's lock, once per power-off.
  virtual void OnPowerOff() {}

 private:
  using Key = std::pair<std::uint16_t, std::uint8_t>;
  using Later = std::vector<std::function<void()>>;

  std::uint32_t ReadObject(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out) override;
  std::uint32_t WriteObject(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value) override;

  void AddStandardObjects();
  void OnFrame(const cancomm::CanFrame& frame);
  void OnNmt(std::uint8_t command, Later& later);
  void OnSdo(const cancomm::CanFrame& frame);
  void SendLocked(const cancomm::CanFrame& frame);
  void SetStateLocked(NmtState state, Later& later);
  void BootLocked(bool resetApplication, Later& later);
  void ArmHeartbeatLocked();
  bool TalksLocked() const;
  // The identifier a PDO communication object (0x1400.., 0x1800..) sets, the predefined one when
  // the module has no such object, nothing when the PDO is switched off.
  std::optional<std::uint16_t> PdoCobIdLocked(std::uint16_t index, std::uint16_t predefined);
  // The receive PDO (1..4) listening on id, or 0.
  int ReceivePdoLocked(std::uint16_t id);

  const int node_;
  platform::Clock* clock_;
  std::unique_ptr<cancomm::Transport> port_;
  mutable std::mutex mutex_;
  ObjectDictionary dictionary_;
  SdoServer server_;
  CalibrationLists calibration_;
  NmtState state_ = NmtState::kInitialising;
  bool powered_ = false;
  std::optional<ObjectDictionary::Values> powerOnValues_;
  bool dead_ = false;
  std::uint64_t bootEpoch_ = 0;
  std::uint64_t heartbeatEpoch_ = 0;
  platform::TimerGroup timers_;
  std::vector<std::string> descriptions_;
  std::deque<std::array<std::uint8_t, 8>> emergencies_;

  bool muted_ = false;
  std::int64_t unresponsiveUntilUs_ = 0;
  std::int64_t selectStallMs_ = 0;
  std::set<Key> mutedObjects_;
  std::map<Key, std::uint32_t> aborts_;
  std::map<Key, std::size_t> shortAnswers_;
};

}  // namespace sorbex::sim::modules
