// The session's start and stop on the virtual instrument.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SessionFixture.h"
#include "bus/MotorDictionary.h"

namespace sorbex::session::test {
namespace {

using SessionLifecycle = SessionFixture;

TEST_F(SessionLifecycle, ConnectsDisconnectsAndReconnects) {
  const auto description = ExampleDescription();
  sim::instrument::VirtualInstrument instrument(description, *bus_, [] { return 10.0; }, [] { return 0.0; });
  instrument.PowerOn();
  auto session = Make(InstrumentOptions(description));
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->Motor(), nullptr);

  std::shared_ptr<bus::TMotor> firstMotor;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(session->Connect(), 0);
    EXPECT_TRUE(session->Connected());
    AdvanceSession(*session, 10);
    const auto motor = session->Motor();
    const auto module = session->AcModule();
    ASSERT_NE(motor, nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(motor, firstMotor);  // a new connection makes new drivers
    ASSERT_EQ(motor->Initialize(description.motor.node), 0);
    ASSERT_EQ(module->Initialize(), 0);
    ASSERT_EQ(session->Can().SetOperational(), 0);
    double position = 0;
    EXPECT_EQ(motor->ReadSDO(bus::motor::kActualPosition, position), 0);

    session->Disconnect();
    EXPECT_FALSE(session->Connected());
    EXPECT_EQ(session->Motor(), nullptr);
    EXPECT_EQ(session->AcModule(), nullptr);
    // A driver kept past the disconnection finds no link, not a freed one.
    EXPECT_NE(motor->ReadSDO(bus::motor::kActualPosition, position), 0);
    firstMotor = motor;
  }
}

TEST_F(SessionLifecycle, AFailedConnectionLeavesNothingOpen) {
  cancomm::RegisterTransportFactory([]() -> std::unique_ptr<cancomm::Transport> { return nullptr; });
  auto session = Make(PlatformOptions());
  EXPECT_EQ(session->Connect(), 1);
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->Motor(), nullptr);
  EXPECT_TRUE(HasStatus("CAN I/O Error, Unable to initialize CAN controller (InitBoard)"));
}

// A driver a caller kept past the session still has its link, but no way back into the session.
TEST_F(SessionLifecycle, AKeptDriverOutlivesTheSessionHarmlessly) {
  auto session = Make(PlatformOptions());
  ASSERT_EQ(session->Connect(), 0);
  std::shared_ptr<bus::TMotor> kept = session->Motor();
  ASSERT_NE(kept, nullptr);
  session.reset();
  std::string reply;
  EXPECT_TRUE(kept->Link().PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(hostObject_->Calls(), std::vector<std::string>{});
}

// Frames keep arriving on the bus callback thread while the session goes.
TEST_F(SessionLifecycle, GoesWhileTheBusDeliversFrames) {
  const auto description = ExampleDescription();
  sim::instrument::VirtualInstrument instrument(description, *bus_, [] { return 10.0; }, [] { return 0.0; });
  instrument.PowerOn();
  auto session = Make(InstrumentOptions(description));
  ASSERT_EQ(session->Connect(), 0);
  AdvanceSession(*session, 10);
  ASSERT_EQ(session->Motor()->Initialize(description.motor.node), 0);
  ASSERT_EQ(session->AcModule()->Initialize(), 0);
  ASSERT_EQ(session->Can().SetOperational(), 0);
  ASSERT_EQ(session->AcModule()->StartMeasurement(), 0);
  // The modules' process data, as the session's end of the bus receives it.
  std::atomic<int> processData{0};
  auto listener = bus_->Open();
  listener->SetReceiver([&processData](const cancomm::CanFrame& frame) {
    if (frame.id >= 0x180 && frame.id < 0x580) ++processData;
  });
  {
    std::jthread clock([this](std::stop_token stop) {
      while (!stop.stop_requested()) platform_.clock().Advance(5);
    });
    // Bounded in clock time, which the thread above keeps moving.
    auto waitFor = [this](const auto& done) {
      const std::int64_t limitUs = platform_.clock().NowUs() + 10'000'000;
      while (!done() && platform_.clock().NowUs() < limitUs) std::this_thread::yield();
      return done();
    };
    ASSERT_TRUE(waitFor([&] { return processData.load() >= 3; }));
    const int before = processData.load();
    session.reset();
    EXPECT_TRUE(waitFor([&] { return processData.load() > before; }));
  }
  listener->Close();
  platform_.dispatcher().ProcessPending();
}

}  // namespace
}  // namespace sorbex::session::test
