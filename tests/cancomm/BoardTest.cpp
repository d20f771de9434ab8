/*
 * Checks the lifetime of ZV boards on the fixture's virtual bus: parallel SDO transfers, releasing
 * a board while a transfer or a callback waits, and picking the transport through the registered
 * factory. The manual clock drives every timeout. Tests therefore either advance it or spin with
 * Eventually until frames appear, then release the board from the test thread. A test that
 * releases board_ itself sets it to 0, so the fixture destructor does not release it again.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "BusFixture.h"
#include "cancomm/CanMaster.h"

namespace sorbex::cancomm::test {
namespace {

using sim::modules::Access;
using sim::modules::DataType;

class BoardTest : public BusFixture {
 protected:
  // Spins (without timing anything) until pred holds; false after a generous number of tries.
  template <typename Pred>
  static bool Eventually(Pred pred) {
    for (int i = 0; i < 20'000'000; ++i) {
      if (pred()) return true;
      std::this_thread::yield();
    }
    return false;
  }
};

TEST_F(BoardTest, ConcurrentTransfersToSeveralNodesAllArriveWhole) {
  constexpr int kNodes = 4;
  // Worker t uses node 2 + t % 4, so for example workers 1 and 5 share node 3.
  constexpr int kThreads = 8;  // two per node, so transfers to one node queue up
  constexpr int kRounds = 25;
  for (int node = 2; node < 2 + kNodes; ++node) {
    AddSlave(node).Locked([&](auto& d) {
      // Each node's 190-byte block is seeded with its own number, so a reply that is cut short or
      // crosses nodes fails the comparison.
      d.Add(0x3000, 1, DataType::kDomain, Access::kReadOnly, Pattern(190, static_cast<std::uint8_t>(node)));
      d.AddUnsigned(0x3001, 0, DataType::kUnsigned32, Access::kReadWrite, 0);
    });
  }
  // Lets the slaves boot before any transfer starts.
  platform_.clock().Advance(1);

  std::atomic<int> finished{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  // Workers only record failures, under the mutex; the main thread checks them after every worker
  // has finished.
  auto fail = [&](int t, int round, const char* what, std::int16_t status) {
    std::lock_guard lock(failuresMutex);
    failures.push_back("worker " + std::to_string(t) + " round " + std::to_string(round) + ": " + what +
                       " status " + std::to_string(status));
  };
  std::vector<std::jthread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      const int node = 2 + t % kNodes;
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::uint8_t> got;
        // The capacity of 256 exceeds the 190-byte block, so the whole block must arrive in one
        // read.
        std::int16_t status = Read(node, 0x3000, 1, got, 256);
        if (status != ZV_OK || got != Pattern(190, static_cast<std::uint8_t>(node))) fail(t, round, "block", status);
        // The value is unique to worker and round. The read of device type 0x1000 that follows
        // mixes a third kind of transfer on the same node.
        const std::vector<std::uint8_t> value{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(round), 0, 0};
        status = Write(node, 0x3001, 0, value);
        if (status != ZV_OK) fail(t, round, "write", status);
        status = Read(node, 0x1000, 0, got, 4);
        if (status != ZV_OK || got.size() != 4) fail(t, round, "device type", status);
      }
      ++finished;
    });
  }
  // This thread drives the clock; the workers' transfers complete as it moves.
  ASSERT_TRUE(platform_.clock().DriveWorkers([&] { return kThreads - finished.load(); }, 10'000'000));
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
}

TEST_F(BoardTest, ReleaseEndsATransferWaitingOnAStoppedClock) {
  auto& slave = AddSlave(3);
  platform_.clock().Advance(1);
  // The slave is muted after it has booted, so the read request goes unanswered and the transfer
  // waits on the stopped clock.
  slave.SetMuted(true);
  const std::uint64_t before = bus_->FramesCarried();
  auto waiting = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> got;
    return Read(3, 0x1000, 0, got);
  });
  // Waits until the request is on the bus, so the release meets a transfer that is in progress.
  ASSERT_TRUE(Eventually([&] { return bus_->FramesCarried() > before; }));
  // Releasing ends the waiting transfer with ZV_BOARD_CLOSED, and a second release of the same
  // handle gives ZV_BAD_HANDLE.
  EXPECT_EQ(ZV_ReleaseBoard(board_), ZV_OK);
  EXPECT_EQ(waiting.get(), ZV_BOARD_CLOSED);
  EXPECT_EQ(ZV_ReleaseBoard(board_), ZV_BAD_HANDLE);
  // The board is already released, so the destructor must skip it.
  board_ = 0;
}

// Written on the callback thread and read by the test, hence atomic; -1 means the callback never
// set it.
std::atomic<std::int16_t> transferInCallback{-1};
std::atomic<std::int16_t> releaseInCallback{-1};

// For each emergency, this callback first tries to release its own board, which is expected to
// fail with ZV_WRONG_THREAD. It then starts an SDO read that blocks on the muted slave.
void TransferFromCallback() {
  std::uint8_t node, description, data[5];
  std::uint16_t code;
  while (ZV_GetEmergencyObj(Sink().board, &node, &code, &description, data) == ZV_OK) {
    releaseInCallback = ZV_ReleaseBoard(Sink().board);
    std::uint8_t buffer[8];
    std::uint16_t length = 0;
    std::uint32_t abortCode = 0;
    transferInCallback = ZV_ReadSDO(Sink().board, node, 1, 0x1000, 0, &length, buffer, 8, &abortCode);
  }
}

TEST_F(BoardTest, ReleaseWhileACallbackWaitsForTheBusDoesNotHang) {
  auto& slave = AddSlave(3);
  transferInCallback = -1;
  releaseInCallback = -1;
  ASSERT_EQ(ZV_DefineCallbacks(board_, nullptr, TransferFromCallback, nullptr, nullptr), ZV_OK);
  ASSERT_EQ(ZV_InitInterface(board_, 0, 0), ZV_OK);
  platform_.clock().Advance(1);
  slave.SetMuted(true);
  const std::uint64_t before = bus_->FramesCarried();
  slave.RaiseEmergency(0xFF00, 1);
  platform_.clock().Advance(1);  // the emergency arrives; the callback's transfer then waits for the clock
  // Two frames are awaited: the emergency and the callback's read request.
  ASSERT_TRUE(Eventually([&] { return bus_->FramesCarried() >= before + 2; }));
  // Releasing from the test thread must end the callback's blocked read with ZV_BOARD_CLOSED, so
  // the release does not hang.
  EXPECT_EQ(ZV_ReleaseBoard(board_), ZV_OK);
  board_ = 0;
  EXPECT_EQ(releaseInCallback.load(), ZV_WRONG_THREAD);
  EXPECT_EQ(transferInCallback.load(), ZV_BOARD_CLOSED);
}

// Stores every frame it sends and never delivers any, so a board on it only transmits.
class RecordingTransport final : public Transport {
 public:
  explicit RecordingTransport(std::vector<CanFrame>& sent) : sent_(sent) {}
  bool Send(const CanFrame& frame) override {
    sent_.push_back(frame);
    return true;
  }
  void SetReceiver(Receiver) override {}
  void Close() override {}

 private:
  // Refers to the test's vector, which must outlive the transport.
  std::vector<CanFrame>& sent_;
};

TEST_F(BoardTest, BoardsOpenTheRegisteredTransport) {
  std::vector<CanFrame> sent;
  // From here on, each new board gets a RecordingTransport, which makes the second board distinct
  // from board_.
  RegisterTransportFactory([&] { return std::make_unique<RecordingTransport>(sent); });
  std::uint16_t recording = 0;
  ASSERT_EQ(ZV_InitBoard(&recording, 0, 0, 0, 0), ZV_OK);
  EXPECT_NE(recording, board_);
  EXPECT_EQ(ZV_SetOperational(recording, 0), ZV_OK);
  const std::uint8_t pdo[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ZV_WritePDO(recording, 22, 2, pdo), ZV_OK);
  EXPECT_EQ(ZV_SetPreOperational(recording, 10), ZV_OK);
  EXPECT_EQ(ZV_ReleaseBoard(recording), ZV_OK);
  // Expected frames: the CANopen NMT start for all nodes (0x01, node 0), the PDO 2 of node 22 on
  // 0x316, and NMT enter pre-operational (0x80) for node 10.
  const std::vector<CanFrame> expected{CanFrame(0x000, std::vector<std::uint8_t>{0x01, 0}),
                                       CanFrame(0x316, std::vector<std::uint8_t>(pdo, pdo + 8)),
                                       CanFrame(0x000, std::vector<std::uint8_t>{0x80, 10})};
  EXPECT_EQ(sent, expected);

  // A factory that returns no transport makes InitBoard fail with ZV_TRANSPORT_ERROR and reset the
  // handle to 0.
  RegisterTransportFactory([] { return std::unique_ptr<Transport>(); });
  std::uint16_t failed = 7;
  EXPECT_EQ(ZV_InitBoard(&failed, 0, 0, 0, 0), ZV_TRANSPORT_ERROR);
  EXPECT_EQ(failed, 0);
}

TEST_F(BoardTest, WithoutRegistrationBoardsUseTheProcessBus) {
  // With an empty factory the board falls back to the process-wide bus, which is where this slave
  // sits.
  RegisterTransportFactory({});
  sim::modules::CanSlave slave(5, VirtualBus::ProcessBus()->Open());
  slave.PowerOn();
  std::uint16_t board = 0;
  ASSERT_EQ(ZV_InitBoard(&board, 0, 0, 0, 0), ZV_OK);
  std::uint8_t data[4];
  std::uint16_t length = 0;
  std::uint32_t code = 0;
  EXPECT_EQ(ZV_ReadSDO(board, 5, 1, 0x1000, 0, &length, data, 4, &code), ZV_OK);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(ZV_ReleaseBoard(board), ZV_OK);
}

}  // namespace
}  // namespace sorbex::cancomm::test
