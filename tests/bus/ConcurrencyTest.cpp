/*
 * Two worker threads each write and read back their own SDO parameter twenty times. Meanwhile this
 * thread advances the simulated clock and pushes process data from an emulated AC node, and a
 * reader thread samples the records that the TSorbexModule callbacks fill. Every thread adds its
 * failures to one atomic counter, which must end at zero.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/BusFixture.h"
#include "ac/SorbexModule.h"
#include "cancomm/ZvApi.h"

namespace sorbex::bus::test {
namespace {


// Measurement threads read and write parameters while process data arrive and other threads read
// the records the callbacks fill.
TEST_F(BusFixture, ParametersAndProcessDataFromManyThreads) {
  auto& module = AddEmulator<TypedModuleEmulator>(kAcNode);
  Connect();
  ASSERT_EQ(ZV_CreatePDO(link_->Handle(), kAcNode, 1, 0, 1, 8, 7, 0x180 + kAcNode, 0), 0);
  ASSERT_EQ(ZV_CreatePDO(link_->Handle(), kAcNode, 2, 0, 1, 8, 7, 0x180 + kAcNode, 0), 0);
  ASSERT_EQ(can_->SetOperational(), 0);
  Advance(1);
  // The AC module driver records its node's process data.
  auto events = std::make_shared<ac::TSorbexModule>(link_);
  link_->Events().Set(kAcNode, events);
  // Capture and thermometer collection are switched on before any frame is sent, so every PDO is
  // recorded.
  events->Capture.capturing = true;
  events->Thermometer.Locked([](ThermometerState& s) { s.collecting = true; });

  TestModule ac(link_, kAcNode);
  constexpr int kRounds = 20;
  std::atomic<int> finished{0};
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  auto worker = [&](int param, double base) {
    for (int i = 0; i < kRounds; ++i) {
      double value = 0;
      // A round fails if either transfer fails or the value read back differs from the one just
      // written.
      if (ac.SendSDO(param, base + i) != 0 || ac.ReadSDO(param, value) != 0 || value != base + i) ++failures;
    }
    ++finished;
  };
  // The two workers use distinct parameters and bases, 100 and 200, so a crossed reply shows up as
  // a mismatch.
  std::jthread a(worker, 13, 100.0);
  std::jthread b(worker, 15, 200.0);
  std::jthread reader([&] {
    while (!stop.load()) {
      const std::size_t n = events->Capture.pdo2.Count();
      // Sample values start at 1 and rise by one per send, so the n-th captured PDO 2 is expected
      // to hold n.
      if (n > 0 && events->Capture.pdo2.At(n - 1).first != static_cast<double>(n)) ++failures;
      const ThermometerState s = events->Thermometer.Snapshot();
      // Every value sent is at least 1, so a snapshot whose sum is below its count counts as a
      // failure.
      if (s.count > 0 && s.sum < s.count) ++failures;
      std::this_thread::yield();
    }
  });
  float sample = 1;
  int step = 0;
  // This thread drives the clock; the workers' transfers complete as it moves.
  const bool ended = DriveWorkers([&] { return 2 - finished.load(); }, 10'000'000, [&] {
    if (step++ % 10 == 0 && sample < 100) {
      Bytes data(8);
      std::memcpy(data.data(), &sample, 4);
      data[4] = 1;
      module.SendPdo(1, data);
      // PDO 1 carries the float in bytes 0–3 and a 1 in byte 4. PDO 2 reuses the buffer with the
      // float copied over bytes 4–7.
      std::memcpy(data.data() + 4, &sample, 4);
      module.SendPdo(2, data);
      sample += 1;
    }
  });
  EXPECT_TRUE(ended);
  a.join();
  b.join();
  // The reader stops only after both workers have joined, so it samples throughout their traffic.
  stop = true;
  reader.join();
  EXPECT_EQ(finished.load(), 2);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(events->Capture.pdo2.Count(), 0u);
  EXPECT_GT(events->Thermometer.Snapshot().count, 0);
}

}  // namespace
}  // namespace sorbex::bus::test
