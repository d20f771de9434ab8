#pragma once
// A private virtual bus on the manual clock with one open board and emulated slaves on it, and the
// board's callbacks collecting what they drain.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "cancomm/BoardControl.h"
#include "cancomm/CallbackPump.h"
#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "platform/TestPlatform.h"
#include "sim/modules/CanSlave.h"

namespace sorbex::cancomm::test {

struct Collected {
  std::atomic<std::uint16_t> board{0};
  std::mutex mutex;
  std::vector<PdoItem> pdos;
  std::vector<EmcyItem> emcys;
  std::vector<EventItem> events;
  std::atomic<int> pdoCalls{0};
};

Collected& Sink();
void CollectPdos();
void CollectEmergencies();
void CollectEvents();

class BusFixture : public ::testing::Test {
 protected:
  BusFixture();
  ~BusFixture() override;

  // A powered slave on the bus, booted (pre-operational) once the clock has moved.
  sim::modules::CanSlave& AddSlave(int node);
  // Opens the board with the collecting callbacks and starts its thread.
  void StartCallbacks();
  // Moves the clock and lets the callbacks consume what arrived.
  void Advance(std::int64_t ms);

  std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 1) const;
  std::int16_t Read(int node, std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& out,
                    std::uint16_t capacity = 1024, std::uint32_t* abortCode = nullptr);
  std::int16_t Write(int node, std::uint16_t index, std::uint8_t sub, const std::vector<std::uint8_t>& data,
                     std::uint32_t* abortCode = nullptr);

  platform::TestPlatform platform_;
  std::shared_ptr<VirtualBus> bus_ = VirtualBus::Create();
  std::vector<std::unique_ptr<sim::modules::CanSlave>> slaves_;
  std::uint16_t board_ = 0;
};

}  // namespace sorbex::cancomm::test
