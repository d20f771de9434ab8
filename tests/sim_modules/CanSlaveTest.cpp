/*
 * Tests the simulated CAN slave from the master side, through the board API and the fixture's
 * probe of bus traffic. The tests cover the identity and boot-state objects, NMT states that gate
 * SDO answers and process data, PDO identifiers taken from communication objects, heartbeats, the
 * emergency queue, the description table, the reset command, power cycles and injected faults.
 * Each test moves time forward by advancing the test clock, and checks either SDO results or the
 * frames the probe recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SlaveFixture.h"
#include "cancomm/SdoAbort.h"

namespace sorbex::sim::modules::test {
namespace {

namespace abort = cancomm::abort;

class CanSlaveTest : public SlaveFixture {};

TEST_F(CanSlaveTest, IdentityAndBootStateReadBack) {
  slave_->SetIdentity("Temperature Control Module", "HW-3", "2.10.3");
  Bytes out;
  // 0x1008, 0x1009 and 0x100A are the CANopen device name, hardware version and software version;
  // the strings compare equal without a terminating zero.
  ASSERT_EQ(Read(0x1008, 0, out), ZV_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "Temperature Control Module");
  ASSERT_EQ(Read(0x1009, 0, out), ZV_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "HW-3");
  ASSERT_EQ(Read(0x100A, 0, out), ZV_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "2.10.3");
  // 0x2000 holds the boot state, 0 for a module that has left its boot loader.
  ASSERT_EQ(Read(0x2000, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{0});
  // Identity is the module's own: the bus cannot change it.
  std::uint32_t code = 0;
  // The write aborts and the stored name is left as it was.
  EXPECT_EQ(Write(0x1008, 0, Bytes{'x'}, &code), ZV_SDO_ABORTED);
  EXPECT_EQ(code, abort::kReadOnly);
}

TEST_F(CanSlaveTest, ModuleInItsBootLoaderSaysSoAndStaysPreOperational) {
  slave_->SetBootState(1);
  Bytes out;
  ASSERT_EQ(Read(0x2000, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{1});
  // Node 0 is the CANopen NMT broadcast address, yet a module in its boot loader ignores the start
  // command.
  ZV_SetOperational(board_, 0);
  // One millisecond of test time lets the slave handle the command before its state is checked.
  platform_.clock().Advance(1);
  EXPECT_EQ(slave_->State(), NmtState::kPreOperational);
  // SendPdo returns false whenever the slave may not send process data in its current state.
  EXPECT_FALSE(slave_->SendPdo(1, Bytes(8)));
}

TEST_F(CanSlaveTest, NmtStatesGovernSdoAndProcessData) {
  ZV_SetOperational(board_, kNode);
  platform_.clock().Advance(1);
  EXPECT_EQ(slave_->State(), NmtState::kOperational);
  EXPECT_TRUE(slave_->SendPdo(1, Bytes(8, 1)));
  const std::uint8_t rpdo[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ZV_WritePDO(board_, kNode, 2, rpdo);
  // The frame for kNode + 1 must be ignored, so exactly one RPDO is recorded.
  ZV_WritePDO(board_, kNode + 1, 2, rpdo);  // another node's
  platform_.clock().Advance(1);
  ASSERT_EQ(slave_->Rpdos().size(), 1u);
  // Each recorded RPDO pairs the PDO number with its payload.
  EXPECT_EQ(slave_->Rpdos()[0].first, 2);
  EXPECT_EQ(slave_->Rpdos()[0].second, Bytes(rpdo, rpdo + 8));

  // Stopped: no SDO answers, no process data.
  const std::uint8_t stop[2] = {0x02, kNode};
  auto port = bus_->Open();
  port->Send(cancomm::CanFrame(0, stop));
  platform_.clock().Advance(1);
  EXPECT_EQ(slave_->State(), NmtState::kStopped);
  EXPECT_FALSE(slave_->SendPdo(1, Bytes(8, 1)));
  Bytes out;
  // A stopped node does not answer SDO requests, so the read runs into the master's time-out.
  EXPECT_EQ(Read(0x1000, 0, out), ZV_TIMEOUT);

  ZV_SetPreOperational(board_, kNode);
  platform_.clock().Advance(1);
  EXPECT_EQ(Read(0x1000, 0, out), ZV_OK);
  // This RPDO arrives while the slave is pre-operational and is dropped, so the count stays at 1.
  ZV_WritePDO(board_, kNode, 1, rpdo);
  platform_.clock().Advance(1);
  EXPECT_EQ(slave_->Rpdos().size(), 1u);  // process data only when operational
  // States records every transition in order, starting with the pre-operational state after
  // boot-up.
  EXPECT_EQ(slave_->States(), (std::vector<NmtState>{NmtState::kPreOperational, NmtState::kOperational,
                                                      NmtState::kStopped, NmtState::kPreOperational}));
  port->Close();
}

// A module that defines PDO communication objects sends and listens on the identifiers written
// there; without the object the predefined identifier stays.
TEST_F(CanSlaveTest, ProcessDataFollowTheWrittenIdentifiers) {
  using cancomm::cob::Rpdo;
  using cancomm::cob::Tpdo;
  // Adds the communication objects of TPDO 1 (0x1800), TPDO 2 (0x1801) and RPDO 1 (0x1400), with
  // subindex 1 starting at the predefined identifiers.
  slave_->Locked([](ObjectDictionary& d) {
    d.AddUnsigned(0x1800, 1, DataType::kUnsigned32, Access::kReadWrite, Tpdo(1, kNode));
    d.AddUnsigned(0x1801, 1, DataType::kUnsigned32, Access::kReadWrite, Tpdo(2, kNode));
    d.AddUnsigned(0x1400, 1, DataType::kUnsigned32, Access::kReadWrite, Rpdo(1, kNode));
  });
  // Counts frames seen on one identifier from any node; it locks probeMutex_ because the probe's
  // receiver appends to seen_.
  auto sentOn = [this](std::uint16_t id) {
    std::lock_guard lock(probeMutex_);
    return std::count_if(seen_.begin(), seen_.end(), [id](const cancomm::CanFrame& f) { return f.id == id; });
  };
  ZV_SetOperational(board_, kNode);
  platform_.clock().Advance(1);
  // The identifier is written little-endian, so these bytes give 0x00000182.
  ASSERT_EQ(Write(0x1800, 1, {0x82, 0x01, 0, 0}), ZV_OK);        // 0x182
  // Bit 31 set in the identifier marks the PDO as not valid in CANopen, so SendPdo(2) returns
  // false and nothing is sent.
  ASSERT_EQ(Write(0x1801, 1, {0x83, 0x02, 0, 0x80}), ZV_OK);     // switched off
  ASSERT_EQ(Write(0x1400, 1, {0x86, 0x01, 0, 0}), ZV_OK);        // a peer's transmit PDO
  EXPECT_TRUE(slave_->SendPdo(1, Bytes(8, 1)));
  EXPECT_FALSE(slave_->SendPdo(2, Bytes(8, 2)));
  EXPECT_TRUE(slave_->SendPdo(3, Bytes(8, 3)));  // no object: predefined
  platform_.clock().Advance(1);
  EXPECT_EQ(sentOn(0x182), 1);
  EXPECT_EQ(sentOn(Tpdo(1, kNode)), 0);
  EXPECT_EQ(sentOn(Tpdo(2, kNode)), 0);
  EXPECT_EQ(sentOn(Tpdo(3, kNode)), 1);

  const Bytes peer{1, 2, 3, 4, 5, 6, 7, 8};
  probe_->Send(cancomm::CanFrame(0x186, peer));
  // Once RPDO 1 has been moved to 0x186, frames on the predefined identifier are ignored, so only
  // the peer's frame is recorded.
  probe_->Send(cancomm::CanFrame(Rpdo(1, kNode), Bytes(8, 9)));  // no longer its identifier
  platform_.clock().Advance(1);
  ASSERT_EQ(slave_->Rpdos().size(), 1u);
  EXPECT_EQ(slave_->Rpdos()[0].first, 1);
  EXPECT_EQ(slave_->Rpdos()[0].second, peer);
}

TEST_F(CanSlaveTest, BootUpThenHeartbeatsAtTheProducerTime) {
  // The fixture has already advanced 1 ms at power-on.
  platform_.clock().Advance(999);  // 1000 ms since power-on
  auto beats = Sent(cancomm::cob::kHeartbeat);
  ASSERT_EQ(beats.size(), 6u);  // boot-up, then 200, 400, 600, 800, 1000 ms
  // The first byte of a heartbeat is the NMT state: 0 for boot-up, 0x7F for pre-operational.
  EXPECT_EQ(beats[0].data[0], 0);
  EXPECT_EQ(beats[1].data[0], 0x7F);

  // 0x1017 is the producer heartbeat time in milliseconds, little-endian; 0 switches heartbeats
  // off.
  EXPECT_EQ(Write(0x1017, 0, Bytes{0, 0}), ZV_OK);  // no more heartbeats
  const std::size_t before = Sent(cancomm::cob::kHeartbeat).size();
  platform_.clock().Advance(1000);
  EXPECT_EQ(Sent(cancomm::cob::kHeartbeat).size(), before);
  EXPECT_EQ(Write(0x1017, 0, Bytes{100, 0}), ZV_OK);
  platform_.clock().Advance(500);
  // At 100 ms, 500 ms of test time give five more heartbeats.
  EXPECT_EQ(Sent(cancomm::cob::kHeartbeat).size(), before + 5);
}

TEST_F(CanSlaveTest, EmergenciesAreSentAndQueuedUntilRead) {
  // The EMCY frame carries the error code little-endian (0xFF00 becomes 00 FF), then the error
  // register, then the five extra bytes, as checked in frames[0] below.
  slave_->RaiseEmergency(0xFF00, 4, {0, 0x55, 0, 0, 0});
  slave_->RaiseEmergency(0xFF00, 9, {1, 2, 3, 4, 5});
  platform_.clock().Advance(1);
  const auto frames = Sent(cancomm::cob::kEmcy);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Bytes().size(), 8u);
  EXPECT_EQ(frames[0].data, (std::array<std::uint8_t, 8>{0x00, 0xFF, 4, 0, 0x55, 0, 0, 0}));

  Bytes out;
  // 0x2003 reports how many emergencies are queued and 0x2008 hands out the oldest one.
  ASSERT_EQ(Read(0x2003, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{2});
  ASSERT_EQ(Read(0x2008, 0, out), ZV_OK);  // oldest first, and gone once read
  EXPECT_EQ(out, (Bytes{0x00, 0xFF, 4, 0, 0x55, 0, 0, 0}));
  ASSERT_EQ(Read(0x2008, 0, out), ZV_OK);
  EXPECT_EQ(out, (Bytes{0x00, 0xFF, 9, 1, 2, 3, 4, 5}));
  ASSERT_EQ(Read(0x2003, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{0});
  std::uint32_t code = 0;
  // Reading 0x2008 from an empty queue aborts with kNoData.
  EXPECT_EQ(Read(0x2008, 0, out, &code), ZV_SDO_ABORTED);
  EXPECT_EQ(code, abort::kNoData);

  // Forty emergencies with error registers 0 to 39 overflow the queue; only the newest
  // kEmergencyQueueLimit are kept, so the oldest one left has register 40 - kEmergencyQueueLimit.
  for (int i = 0; i < 40; ++i) slave_->RaiseEmergency(0xFF00, static_cast<std::uint8_t>(i));
  EXPECT_EQ(slave_->PendingEmergencies(), CanSlave::kEmergencyQueueLimit);
  ASSERT_EQ(Read(0x2008, 0, out), ZV_OK);
  EXPECT_EQ(out[2], 40 - CanSlave::kEmergencyQueueLimit);  // the oldest were dropped
}

TEST_F(CanSlaveTest, DescriptionTableWithAFailingLine) {
  // 0x2004 subindex 0 reports the line count and subindexes 1 to 3 the lines in order;
  // DescriptionNumber returns the 1-based line whose key matches, here 2 for "{8,0}", or -1 when
  // no line matches.
  slave_->SetDescriptions({"{8,1} Following error %ld", "{8,0} Encoder", "{7,20} Compliance high"});
  slave_->InjectAbort(0x2004, 2, abort::kHardware);
  EXPECT_EQ(slave_->DescriptionNumber("{8,0}"), 2);
  EXPECT_EQ(slave_->DescriptionNumber("{14,1}"), -1);
  Bytes out;
  ASSERT_EQ(Read(0x2004, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{3});
  ASSERT_EQ(Read(0x2004, 1, out), ZV_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "{8,1} Following error %ld");
  EXPECT_EQ(Read(0x2004, 2, out), ZV_SDO_ABORTED);
  ASSERT_EQ(Read(0x2004, 3, out), ZV_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "{7,20} Compliance high");
  std::uint32_t code = 0;
  EXPECT_EQ(Read(0x2004, 4, out, &code), ZV_SDO_ABORTED);
  EXPECT_EQ(code, abort::kNoSubindex);
}

TEST_F(CanSlaveTest, ResetCommandRebootsAndClearsTheQueue) {
  ZV_SetOperational(board_, 0);
  slave_->RaiseEmergency(0xFF00, 1);
  platform_.clock().Advance(1);
  // Counts the heartbeat frames so far, so that exactly one new boot-up can be expected after the
  // reset.
  const std::size_t bootUps = Sent(cancomm::cob::kHeartbeat).size();
  std::uint32_t code = 0;
  // 0x5FFF subindex 1 takes only kResetValue; any other value aborts with kValueRange and leaves
  // the module running.
  EXPECT_EQ(Write(0x5FFF, 1, Bytes{1, 2, 3, 4}, &code), ZV_SDO_ABORTED);
  EXPECT_EQ(code, abort::kValueRange);
  Bytes value(4);
  cancomm::PutU32(value.data(), CanSlave::kResetValue);
  EXPECT_EQ(Write(0x5FFF, 1, value), ZV_OK);
  platform_.clock().Advance(1);
  const auto beats = Sent(cancomm::cob::kHeartbeat);
  ASSERT_EQ(beats.size(), bootUps + 1);
  EXPECT_EQ(beats.back().data[0], 0);  // boot-up
  EXPECT_EQ(slave_->State(), NmtState::kPreOperational);
  EXPECT_EQ(slave_->PendingEmergencies(), 0u);
  // Resets counts the first power-on as well as the reset command.
  EXPECT_EQ(slave_->Resets(), 2);  // power-on and the reset
}

// Dropping off the bus and coming back is a power cycle: silent while off, then a boot-up and the
// dictionary of the first power-on, not what the master wrote before.
TEST_F(CanSlaveTest, APowerCycleBootsWithThePowerOnValues) {
  ZV_SetOperational(board_, 0);
  // 0xF4 0x01 is 500 little-endian.
  ASSERT_EQ(Write(0x1017, 0, Bytes{0xF4, 0x01}), ZV_OK);  // 500 ms
  slave_->SetBootState(1);  // a fault of the module survives the cycle
  slave_->RaiseEmergency(0xFF00, 1);
  platform_.clock().Advance(1);
  slave_->PowerOff();
  EXPECT_FALSE(slave_->Powered());
  // Counts heartbeat and emergency frames at power-off; the count must not grow while the module
  // is off.
  const std::size_t framesBefore = Sent(cancomm::cob::kHeartbeat).size() + Sent(cancomm::cob::kEmcy).size();
  Bytes out;
  // A powered-off module does not answer, so the read times out.
  EXPECT_EQ(Read(0x1017, 0, out), ZV_TIMEOUT);
  platform_.clock().Advance(2000);
  EXPECT_EQ(Sent(cancomm::cob::kHeartbeat).size() + Sent(cancomm::cob::kEmcy).size(), framesBefore);

  slave_->PowerOn();
  platform_.clock().Advance(1);
  const auto beats = Sent(cancomm::cob::kHeartbeat);
  ASSERT_FALSE(beats.empty());
  EXPECT_EQ(beats.back().data[0], 0);  // boot-up
  EXPECT_EQ(slave_->State(), NmtState::kPreOperational);
  EXPECT_EQ(slave_->PendingEmergencies(), 0u);
  EXPECT_EQ(slave_->Resets(), 2);
  ASSERT_EQ(Read(0x1017, 0, out), ZV_OK);
  // After the power cycle the heartbeat time is back at kDefaultHeartbeatMs in the low byte, and
  // the 500 ms written before is gone.
  EXPECT_EQ(out, (Bytes{CanSlave::kDefaultHeartbeatMs, 0}));
  ASSERT_EQ(Read(0x2000, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{1});
}

TEST_F(CanSlaveTest, ShortAnswersAndUnresponsivePeriods) {
  slave_->RaiseEmergency(0xFF00, 5);
  // The reply to 0x2008 is cut to its first four bytes, so only the error code, the register and
  // one extra byte come back.
  slave_->InjectShortAnswer(0x2008, 0, 4);
  Bytes out;
  ASSERT_EQ(Read(0x2008, 0, out), ZV_OK);
  EXPECT_EQ(out, (Bytes{0x00, 0xFF, 5, 0}));

  // The 800 ms silence is shorter than one master time-out, so only one read is lost.
  slave_->SetUnresponsiveForMs(800);
  EXPECT_EQ(Read(0x1000, 0, out), ZV_TIMEOUT);
  EXPECT_EQ(Read(0x1000, 0, out), ZV_OK);  // after the 1000 ms time-out the module answers again
  slave_->InjectAbort(0x1000, 0, abort::kGeneral);
  EXPECT_EQ(Read(0x1000, 0, out), ZV_SDO_ABORTED);
  // ClearInjectedFaults removes the abort injected on 0x1000, so the next read succeeds again.
  slave_->ClearInjectedFaults();
  EXPECT_EQ(Read(0x1000, 0, out), ZV_OK);
}

}  // namespace
}  // namespace sorbex::sim::modules::test
