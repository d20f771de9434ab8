// SDO round trips and PDO delivery through the virtual bus on the real process clock.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "platform/Services.h"
#include "sim/modules/CanSlave.h"

namespace {

using sorbex::cancomm::VirtualBus;
using sorbex::sim::modules::Access;
using sorbex::sim::modules::CanSlave;
using sorbex::sim::modules::DataType;
using Steady = std::chrono::steady_clock;

// This one node number is used for the emulated slave and for every SDO and PDO request.
constexpr std::uint8_t kNode = 3;

// TakePdos is a callback with no arguments, so it reads the board handle here. The benchmark loop
// resets pdoArrivedNs to zero and spins until the callback stores a nonzero time.
std::atomic<std::uint16_t> benchBoard{0};
std::atomic<std::int64_t> pdoArrivedNs{0};

// Drains every queued PDO until ZV_ReadPDOEx stops returning ZV_OK and stamps the time after each
// read, so only the last arrival's time is kept.
void TakePdos() {
  std::uint8_t node, pdo, length, data[8];
  double stamp;
  while (ZV_ReadPDOEx(benchBoard, &node, &pdo, &length, data, &stamp) == ZV_OK) {
    pdoArrivedNs = Steady::now().time_since_epoch().count();
  }
}

// One board and one emulated module on a private bus.
class Rig {
 public:
  // The transport factory must be registered before ZV_InitBoard, so that the board opens its
  // endpoint on this rig's bus. The slave opens its own endpoint on the same bus. Object 0x3000
  // sub 1 holds 190 bytes with values 0 to 189 for the segmented upload, and the slave is powered
  // on only after its dictionary is filled.
  Rig() : bus_(VirtualBus::Create()) {
    sorbex::cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    ZV_InitBoard(&board_, 0, 0, 0, 0);
    benchBoard = board_;
    slave_ = std::make_unique<CanSlave>(kNode, bus_->Open());
    std::vector<std::uint8_t> domain(190);
    for (std::size_t i = 0; i < domain.size(); ++i) domain[i] = static_cast<std::uint8_t>(i);
    slave_->Locked([&](auto& d) { d.Add(0x3000, 1, DataType::kDomain, Access::kReadWrite, domain); });
    slave_->PowerOn();
  }
  // Teardown runs in reverse order: the board is released, then the slave, and the factory is
  // cleared last so that no later open reaches this bus.
  ~Rig() {
    ZV_ReleaseBoard(board_);
    slave_.reset();
    sorbex::cancomm::RegisterTransportFactory({});
  }
  std::uint16_t Board() const { return board_; }
  CanSlave& Slave() { return *slave_; }

 private:
  // The factory lambda holds its own copy of this pointer, which keeps the bus alive as long as
  // the factory is registered.
  std::shared_ptr<VirtualBus> bus_;
  std::uint16_t board_ = 0;
  std::unique_ptr<CanSlave> slave_;
};

// Each iteration makes one full SDO upload. A status other than ZV_OK or a length other than
// expected stops the benchmark with an error. The 256-byte buffer holds the 190-byte domain.
void Upload(benchmark::State& state, std::uint16_t index, std::uint8_t sub, std::uint16_t expected) {
  Rig rig;
  std::uint8_t buffer[256];
  for (auto _ : state) {
    std::uint16_t length = 0;
    std::uint32_t code = 0;
    const std::int16_t status = ZV_ReadSDO(rig.Board(), kNode, 1, index, sub, &length, buffer, sizeof buffer, &code);
    if (status != ZV_OK || length != expected) {
      state.SkipWithError("upload failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}

// Index 0x1000 sub 0 is expected to give 4 bytes, which fit a single expedited transfer, while the
// 190-byte domain needs segments.
void BM_SdoExpeditedUpload(benchmark::State& state) { Upload(state, 0x1000, 0, 4); }
void BM_SdoSegmentedUpload190(benchmark::State& state) { Upload(state, 0x3000, 1, 190); }

// The PDO uses COB-ID 0x183, which is 0x180 plus kNode. Once the board and slave are operational,
// each iteration times one PDO from SendPdo until TakePdos sees it.
void BM_PdoDeliveryLatency(benchmark::State& state) {
  Rig rig;
  ZV_DefineCallbacks(rig.Board(), TakePdos, nullptr, nullptr, nullptr);
  ZV_InitInterface(rig.Board(), 0, 0);
  ZV_CreatePDO(rig.Board(), kNode, 1, 0, 1, 8, 7, 0x183, 0);
  ZV_SetOperational(rig.Board(), 0);
  while (rig.Slave().State() != sorbex::sim::modules::NmtState::kOperational) std::this_thread::yield();
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    // Clearing the stamp before sending makes the spin below wait for this PDO and not for an
    // earlier one.
    pdoArrivedNs = 0;
    const auto sent = Steady::now();
    rig.Slave().SendPdo(1, data);
    while (pdoArrivedNs.load() == 0) std::this_thread::yield();
    // Both stamps are raw steady-clock counts, and their difference becomes this iteration's
    // manual time.
    const std::chrono::nanoseconds latency(pdoArrivedNs.load() - sent.time_since_epoch().count());
    state.SetIterationTime(std::chrono::duration<double>(latency).count());
  }
  state.SetItemsProcessed(state.iterations());
}

// The SDO benchmarks use wall-clock time because they include waiting on the bus. The PDO
// benchmark reports only the latencies it measured itself.
BENCHMARK(BM_SdoExpeditedUpload)->UseRealTime();
BENCHMARK(BM_SdoSegmentedUpload190)->UseRealTime();
BENCHMARK(BM_PdoDeliveryLatency)->UseManualTime();

}  // namespace
