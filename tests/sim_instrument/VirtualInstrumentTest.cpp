/*
 * Builds VirtualInstrument from a parsed INI description on a shared VirtualBus and drives
 * everything through the TestPlatform clock, so module boots, drops, returns and faults happen
 * only when the fixture calls Advance. The tests power the instrument on, let time pass, then
 * check which modules exist, their NMT states, the faults injected at start and the drops, returns
 * and faults scheduled for later clock times. ScheduledFaultTest adds the host side of the bus.
 * Its constructor registers a transport factory on the same bus before ZV_InitBoard, so later SDO
 * reads and writes reach the emulated nodes.
 */
#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"
#include "platform/Services.h"
#include "platform/TestPlatform.h"

namespace sorbex::sim::instrument {
namespace {

class VirtualInstrumentTest : public ::testing::Test {
 protected:
  // Builds the description text with the AC and motor FAULTS lists and a sample at OFFSET=25, then
  // parses it with the examples' instrument directory alongside. EXPECT_TRUE is used rather than
  // ASSERT_TRUE because gtest's ASSERT macros only work in functions returning void. On a parse
  // error the test fails but still gets whatever description the result holds.
  InstrumentDescription Described(const std::string& acFaults, const std::string& motorFaults) {
    const std::string text = "[AC MODULE]\nFAULTS=" + acFaults + "\n[MOTOR]\nFAULTS=" + motorFaults +
                             "\n[SAMPLE]\nFILE=samples/fixed-moment.ini\nOFFSET=25\n";
    auto loaded = ParseInstrumentDescription(text, "test.ini", SORBEX_EXAMPLES_DIR "/instrument");
    EXPECT_TRUE(loaded.ok) << loaded.error;
    return loaded.description;
  }
  // Every emulated module acts on this clock, so nothing boots, times out or strikes until a test
  // advances it.
  void Advance(std::int64_t ms) { platform_.clock().Advance(ms); }

  platform::TestPlatform platform_;
  // Held by shared_ptr so the transport factories registered below can keep the bus alive by
  // capturing a copy.
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
};

TEST_F(VirtualInstrumentTest, TheDescribedFileBuildsBothModulesWiredToTheSample) {
  auto loaded = LoadInstrumentDescription(SORBEX_EXAMPLES_DIR "/instrument/instrument.ini");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  VirtualInstrument instrument(loaded.description, *bus_, [] { return 10.0; }, [] { return 0.0; });
  // PowerOn alone leaves the modules booting; the 500 ms advance gives them time to reach
  // pre-operational.
  instrument.PowerOn();
  Advance(500);
  ASSERT_NE(instrument.AcModule(), nullptr);
  ASSERT_NE(instrument.Motor(), nullptr);
  EXPECT_EQ(instrument.AcModule()->State(), modules::NmtState::kPreOperational);
  // The cast reaches CanSlave::State for the motor's NMT state, as distinct from the
  // motor-specific MotorState used elsewhere.
  EXPECT_EQ(static_cast<modules::CanSlave&>(*instrument.Motor()).State(), modules::NmtState::kPreOperational);
  // Brenvo's temperature-control module, so a Brenvo host finds every module it looks for.
  ASSERT_NE(instrument.TemperatureControl(), nullptr);
  EXPECT_EQ(instrument.TemperatureControl()->Node(), loaded.description.temperatureControl.node);
  EXPECT_EQ(instrument.TemperatureControl()->State(), modules::NmtState::kPreOperational);
  // The signal model follows the motor: the sample's distance from the coil centre.
  const auto motion = instrument.Motor()->Motion();
  // The expected delta is centre + sample offset - coil centre; for example centre 10 mm, offset
  // 25 mm and coil centre 30 mm give 5 mm.
  EXPECT_DOUBLE_EQ(instrument.Signal().SampleDeltaMm(motion.centreMm),
                   motion.centreMm + loaded.description.signal.sampleOffsetMm -
                       loaded.description.signal.coilCentreMm);
}

TEST_F(VirtualInstrumentTest, TheMotorPowersUpOffWithTheHolderOnTheFloor) {
  // The driver sets its origin at an off motor's position at once: it must be the floor.
  VirtualInstrument instrument(Described("", ""), *bus_, [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(10);
  // MotorState 0 is the off state, and the centre at 0 shows the holder starting on the floor.
  EXPECT_EQ(instrument.Motor()->MotorState(), 0);
  EXPECT_EQ(instrument.Motor()->Motion().centreMm, 0);
}

TEST_F(VirtualInstrumentTest, AbsentModulesAreNotBuilt) {
  auto description = Described("", "");
  description.acModule.present = false;
  description.motor.present = false;
  VirtualInstrument instrument(description, *bus_, [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(100);
  EXPECT_EQ(instrument.AcModule(), nullptr);
  EXPECT_EQ(instrument.Motor(), nullptr);
  EXPECT_EQ(instrument.TemperatureControl(), nullptr);  // absent unless described
  // Scheduling on a module that was never built is refused rather than ignored.
  EXPECT_FALSE(instrument.ScheduleDrop("ac", 1000));
  EXPECT_FALSE(instrument.ScheduleReturn("motor", 1000));
}

TEST_F(VirtualInstrumentTest, DescribedFaultsAreInjectedAtStart) {
  VirtualInstrument instrument(Described("RAILING", "STALL, FOLLOWING ERROR, ENCODER"), *bus_,
                               [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(500);
  // Both fatal motor emergencies wait in the module's queue; the motor switched itself off.
  EXPECT_EQ(instrument.Motor()->PendingEmergencies(), 2u);
  EXPECT_EQ(instrument.Motor()->MotorState(), 0);
  EXPECT_GT(instrument.StallHeightMm(), 0);
}

TEST_F(VirtualInstrumentTest, ABootLoaderFaultShowsInTheBootStateOfBothModules) {
  VirtualInstrument instrument(Described("BOOT LOADER", "BOOT LOADER"), *bus_, [] { return 300.0; },
                               [] { return 0.0; });
  instrument.PowerOn();
  Advance(500);
  auto bootState = [](modules::CanSlave& slave) {
    // Locked runs the lambda under the slave's lock on its object dictionary; the boot state is
    // the raw bytes of 0x2000 sub 0.
    return slave.Locked([](modules::ObjectDictionary& d) { return d.Raw(0x2000, 0); });
  };
  EXPECT_EQ(bootState(*instrument.AcModule()), std::vector<std::uint8_t>{1});
  EXPECT_EQ(bootState(*instrument.Motor()), std::vector<std::uint8_t>{1});
}

// Each module leaves the bus and comes back at the clock times asked for, booting again.
TEST_F(VirtualInstrumentTest, ModulesDropOffTheBusAndComeBackAtClockTimes) {
  VirtualInstrument instrument(Described("", ""), *bus_, [] { return 300.0; }, [] { return 0.0; });
  instrument.PowerOn();
  Advance(10);
  const std::int64_t start = platform::MsClock();
  // Times are absolute clock values, so all three are taken from one start reading.
  ASSERT_TRUE(instrument.ScheduleDrop("motor", start + 1000));
  ASSERT_TRUE(instrument.ScheduleDrop("ac", start + 2000));
  ASSERT_TRUE(instrument.ScheduleReturn("motor", start + 3000));
  // An unknown module name is refused.
  EXPECT_FALSE(instrument.ScheduleDrop("oven", start + 1000));
  modules::CanSlave& motor = *instrument.Motor();
  modules::CanSlave& ac = *instrument.AcModule();
  struct Step {
    std::int64_t atMs;
    bool motorOn;
    bool acOn;
  };
  // Each step lands exactly on its time, so 999 shows both still powered and 1000 shows the motor
  // already off: a scheduled time takes effect on the millisecond it names.
  const Step steps[] = {{999, true, true}, {1000, false, true}, {2000, false, false}, {3000, true, false}};
  for (const Step& step : steps) {
    // Advances by the gap to start + atMs, e.g. from start + 999 to start + 1000 by 1 ms.
    Advance(start + step.atMs - platform::MsClock());
    SCOPED_TRACE(step.atMs);
    EXPECT_EQ(motor.Powered(), step.motorOn);
    EXPECT_EQ(ac.Powered(), step.acOn);
  }
  // One more millisecond lets the returned motor boot to pre-operational, while the AC module,
  // still off, stays initialising.
  Advance(1);
  EXPECT_EQ(motor.State(), modules::NmtState::kPreOperational);
  EXPECT_EQ(ac.State(), modules::NmtState::kInitialising);
  // After its return the motor is the same object as before, not a rebuilt one.
  EXPECT_EQ(instrument.Module("motor"), &motor);
}

// The option's side of the bus for the faults that show in transfers.
class ScheduledFaultTest : public VirtualInstrumentTest {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using VirtualInstrumentTest::Advance;

  ScheduledFaultTest() {
    // The lambda copies the shared_ptr so the factory keeps the bus alive; the factory must be in
    // place before ZV_InitBoard opens the board's transport.
    cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
  }
  ~ScheduledFaultTest() override {
    // The board is released before the factory is cleared, the reverse of construction.
    ZV_ReleaseBoard(board_);
    cancomm::RegisterTransportFactory({});
  }
  std::int16_t Write(int node, std::uint16_t index, std::uint8_t sub, const Bytes& data) {
    std::uint32_t code = 0;
    // The abort code is discarded; callers see only the ZV status.
    return ZV_WriteSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub, static_cast<std::uint16_t>(data.size()),
                       data.data(), &code);
  }
  std::int16_t Read(int node, std::uint16_t index, std::uint8_t sub, Bytes& out) {
    // Reads into a 64-byte buffer and then trims it to the length the transfer reported, so a
    // failed read leaves out empty when length stays 0.
    out.assign(64, 0);
    std::uint16_t length = 0;
    std::uint32_t code = 0;
    const std::int16_t r = ZV_ReadSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub, &length, out.data(), 64, &code);
    out.resize(length);
    return r;
  }
  static Bytes F32(float v) {
    Bytes b(4);
    // Copies the float's bytes in native order, as the objects expect 4-byte floats.
    std::memcpy(b.data(), &v, 4);
    return b;
  }

 protected:
  std::uint16_t board_ = 0;
};

TEST_F(ScheduledFaultTest, NamedFaultsStrikeAtTheirClockTime) {
  struct Case {
    const char* module;
    const char* fault;
    std::function<void(ScheduledFaultTest&, VirtualInstrument&)> prepare;
    std::function<bool(ScheduledFaultTest&, VirtualInstrument&)> struck;
    std::int64_t showsWithinMs;
  };
  // Node numbers come from a default-constructed description, since Described sets no nodes.
  const int ac = InstrumentDescription{}.acModule.node;
  const int motor = InstrumentDescription{}.motor.node;
  auto measure = [ac](ScheduledFaultTest& t, VirtualInstrument&) {
    // Writes 0x6000 subs 1 to 3 (5, 1000, 0.1), then 1 to sub 6, which starts the AC drive that
    // railing and the heartbeat need.
    ASSERT_EQ(t.Write(ac, 0x6000, 1, F32(5)), ZV_OK);
    ASSERT_EQ(t.Write(ac, 0x6000, 2, F32(1000)), ZV_OK);
    ASSERT_EQ(t.Write(ac, 0x6000, 3, F32(0.1f)), ZV_OK);
    ASSERT_EQ(t.Write(ac, 0x6000, 6, Bytes{1}), ZV_OK);
  };
  auto motorOn = [motor](ScheduledFaultTest& t, VirtualInstrument&) {
    ASSERT_EQ(t.Write(motor, 0x6001, 2, F32(0.01f)), ZV_OK);  // 10 mm/s
    // Writing 1 to 0x6000 sub 1 switches the motor on, so the motor faults have a running motor to
    // act on.
    ASSERT_EQ(t.Write(motor, 0x6000, 1, Bytes{1}), ZV_OK);
  };
  const Case cases[] = {
      {"ac", "railing", measure,
       [](ScheduledFaultTest&, VirtualInstrument& vi) { return vi.AcModule()->MeasureStatus() == 4; }, 200},
      // The writes stop counting; the module gives up one time-out (5 s) after the last one.
      {"ac", "Lost Heartbeat",
       [ac, measure](ScheduledFaultTest& t, VirtualInstrument& vi) {
         measure(t, vi);
         // Sets a reverse heartbeat whose time-out is 5 s, sent as little-endian 16-bit {5, 0}.
         ASSERT_EQ(t.Write(ac, 0x6005, 1, Bytes{5, 0}), ZV_OK);
       },
       [ac](ScheduledFaultTest& t, VirtualInstrument& vi) {
         // Each check is itself a heartbeat write; before the fault it keeps the drive alive, and
         // after it the module should stop measuring and queue one emergency within 5100 ms.
         EXPECT_EQ(t.Write(ac, 0x6005, 1, Bytes{5, 0}), ZV_OK);
         return vi.AcModule()->MeasureStatus() == 0 && vi.AcModule()->PendingEmergencies() == 1;
       },
       5100},
      {"ac", "SDO TIMEOUT", nullptr,
       [ac](ScheduledFaultTest& t, VirtualInstrument&) {
         Bytes out;
         return t.Read(ac, 0x6001, 7, out) == ZV_TIMEOUT;
       },
       0},
      {"ac", "NULLING",
       [ac](ScheduledFaultTest& t, VirtualInstrument&) { ASSERT_EQ(t.Write(ac, 0x6010, 1, F32(1)), ZV_OK); },
       [ac](ScheduledFaultTest& t, VirtualInstrument& vi) {
         // A search started now fails.
         EXPECT_EQ(t.Write(ac, 0x6010, 4, Bytes{1}), ZV_OK);
         // The 4000 ms advance gives the search time to finish, so the status reflects its
         // outcome.
         t.Advance(4000);
         return vi.AcModule()->NullingStatusNow() == 4;
       },
       0},
      {"ac", "drop", nullptr, [](ScheduledFaultTest&, VirtualInstrument& vi) { return !vi.AcModule()->Powered(); }, 0},
      {"motor", "FOLLOWING ERROR", motorOn,
       [](ScheduledFaultTest&, VirtualInstrument& vi) {
         // A following error switches the motor off and queues exactly one emergency.
         return vi.Motor()->MotorState() == 0 && vi.Motor()->PendingEmergencies() == 1;
       },
       0},
      {"motor", "encoder", motorOn,
       [](ScheduledFaultTest&, VirtualInstrument& vi) {
         return vi.Motor()->MotorState() == 0 && vi.Motor()->PendingEmergencies() == 1;
       },
       0},
      // Jammed: a move up goes nowhere and the current runs to the limit.
      {"motor", "STALL", motorOn,
       [motor](ScheduledFaultTest& t, VirtualInstrument& vi) {
         const double before = vi.Motor()->PhysicalPositionMm();
         // Asks for a position 5 mm above the current scale position, written in metres: a scale
         // of 12 mm becomes 0.017.
         EXPECT_EQ(t.Write(motor, 0x6001, 3, F32(static_cast<float>((vi.Motor()->ScalePositionMm() + 5) / 1000))), ZV_OK);
         t.Advance(1000);
         // A stall leaves the physical position unchanged and drives the current above 1.5 A.
         return vi.Motor()->PhysicalPositionMm() == before && vi.Motor()->CurrentA() > 1.5;
       },
       0},
      {"motor", "SDO Timeout", nullptr,
       [motor](ScheduledFaultTest& t, VirtualInstrument&) {
         Bytes out;
         return t.Read(motor, 0x6000, 1, out) == ZV_TIMEOUT;
       },
       0},
      {"motor", "DROP", nullptr, [](ScheduledFaultTest&, VirtualInstrument& vi) { return !vi.Motor()->Powered(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.fault);
    // Each case gets a fresh instrument, so no fault carries over from the previous case.
    VirtualInstrument instrument(Described("", ""), *bus_, [] { return 300.0; }, [] { return 0.0; });
    instrument.PowerOn();
    Advance(500);
    if (c.prepare) c.prepare(*this, instrument);
    // The prepared state gets 300 ms to settle before the fault is scheduled.
    Advance(300);
    // The fault is scheduled 1000 ms ahead, for example at 1800 ms when the clock reads 800 ms.
    const std::int64_t at = platform::MsClock() + 1000;
    ASSERT_TRUE(instrument.ScheduleFault(c.module, c.fault, at));
    // Early enough that a transfer of the check itself stays before the fault.
    Advance(at - 50 - platform::MsClock());
    // The check is run once before its time, so a fault that struck early would show here.
    EXPECT_FALSE(c.struck(*this, instrument)) << "before its time";
    // The max guards against a negative advance, because some checks, such as the nulling and
    // stall checks, move the clock forward themselves and may already be past the fault's time.
    Advance(std::max<std::int64_t>(0, at + c.showsWithinMs + 1 - platform::MsClock()));
    EXPECT_TRUE(c.struck(*this, instrument));
  }
}

TEST_F(VirtualInstrumentTest, UnknownFaultsModulesAndAbsentModulesAreRefused) {
  auto description = Described("", "");
  description.motor.present = false;
  VirtualInstrument instrument(description, *bus_, [] { return 300.0; }, [] { return 0.0; });
  // The AC module does not accept the motor's following error, and a boot loader fault cannot be
  // scheduled.
  EXPECT_FALSE(instrument.ScheduleFault("ac", "following error", 0));
  EXPECT_FALSE(instrument.ScheduleFault("ac", "boot loader", 0));
  EXPECT_FALSE(instrument.ScheduleFault("oven", "drop", 0));
  // The motor is not present in this description, so even a known fault name is refused for it.
  EXPECT_FALSE(instrument.ScheduleFault("motor", "drop", 0));
  EXPECT_TRUE(instrument.ScheduleFault("ac", "railing", 0));
  // The five motor names match the five motor cases scheduled in
  // NamedFaultsStrikeAtTheirClockTime.
  EXPECT_EQ(VirtualInstrument::ScheduledFaultNames("motor").size(), 5u);
}

}  // namespace
}  // namespace sorbex::sim::instrument
