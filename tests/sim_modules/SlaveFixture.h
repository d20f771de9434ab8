#pragma once
// One emulated module on a private virtual bus, reached through an open board on the manual clock,
// with a probe endpoint that records every frame the module sends.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "platform/TestPlatform.h"
#include "sim/modules/CanSlave.h"

namespace sorbex::sim::modules::test {

// A module that counts what the base tells it.
class RecordingSlave final : public CanSlave {
 public:
  using CanSlave::CanSlave;
  ~RecordingSlave() override { Shutdown(); }

  int Resets() const {
    std::lock_guard lock(mutex_);
    return resets_;
  }
  std::vector<NmtState> States() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::vector<std::pair<int, std::vector<std::uint8_t>>> Rpdos() const {
    std::lock_guard lock(mutex_);
    return rpdos_;
  }

 protected:
  void OnReset() override {
    std::lock_guard lock(mutex_);
    ++resets_;
  }
  void OnStateChanged(NmtState state) override {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  }
  void OnRpdo(int pdo, std::span<const std::uint8_t> data) override {
    std::lock_guard lock(mutex_);
    rpdos_.emplace_back(pdo, std::vector<std::uint8_t>(data.begin(), data.end()));
  }

 private:
  mutable std::mutex mutex_;
  int resets_ = 0;
  std::vector<NmtState> states_;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> rpdos_;
};

class SlaveFixture : public ::testing::Test {
 protected:
  static constexpr int kNode = 3;
  using Bytes = std::vector<std::uint8_t>;

  SlaveFixture();
  ~SlaveFixture() override;

  std::int16_t Read(std::uint16_t index, std::uint8_t sub, Bytes& out, std::uint32_t* abortCode = nullptr);
  std::int16_t Write(std::uint16_t index, std::uint8_t sub, const Bytes& data, std::uint32_t* abortCode = nullptr);
  std::uint32_t ReadU32(std::uint16_t index, std::uint8_t sub);
  // Frames the module sent with this function code (0x700 heartbeat, 0x080 emergency, ...).
  std::vector<cancomm::CanFrame> Sent(std::uint16_t function) const;

  platform::TestPlatform platform_;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  std::unique_ptr<cancomm::Transport> probe_;
  mutable std::mutex probeMutex_;
  std::vector<cancomm::CanFrame> seen_;
  std::uint16_t board_ = 0;
  std::unique_ptr<RecordingSlave> slave_;
};

}  // namespace sorbex::sim::modules::test
