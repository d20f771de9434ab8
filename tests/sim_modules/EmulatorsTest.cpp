/*
 * Runs three module emulators on one virtual bus and talks to them through the master board API:
 * the temperature control module on node 3, the platform controller on node 2 and the dilution
 * probe on node 17. The constructor registers a transport factory that opens ports on bus_,
 * initialises the board, powers each emulator on and advances 1 ms; the destructor releases the
 * board before clearing the factory. The tests check time-out and description objects, the
 * controller's UTF-16 identity, its movable PDO identifier, its temperature source and its PID
 * banks, and one probe read.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "cancomm/CallbackPump.h"
#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "platform/TestPlatform.h"
#include "sim/modules/DilutionProbeEmulator.h"
#include "sim/modules/PlatformControllerEmulator.h"
#include "sim/modules/TemperatureControlEmulator.h"
#include "sim/platform/ProcessPlatform.h"

namespace sorbex::sim::modules {
namespace {

using Bytes = std::vector<std::uint8_t>;

class EmulatorsTest : public ::testing::Test {
 protected:
  EmulatorsTest() {
    // The factory is registered first so that the board initialised next can reach the emulators
    // on bus_.
    cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
    tcm_.PowerOn();
    controller_.PowerOn();
    probe_.PowerOn();
    // One millisecond of test time lets the emulators finish powering on before any test starts.
    platform_.clock().Advance(1);
  }
  ~EmulatorsTest() override {
    ZV_ReleaseBoard(board_);
    cancomm::RegisterTransportFactory({});
  }
  // The reply is read into a 512-byte buffer; node is narrowed to uint8_t.
  std::int16_t Read(int node, std::uint16_t index, std::uint8_t sub, Bytes& out) {
    Bytes buffer(512);
    std::uint16_t length = 0;
    std::uint32_t code = 0;
    const std::int16_t status =
        ZV_ReadSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub, &length, buffer.data(), 512, &code);
    // Only the length the board reports is kept, so a failed read leaves out empty.
    out.assign(buffer.begin(), buffer.begin() + length);
    return status;
  }
  std::int16_t Write(int node, std::uint16_t index, std::uint8_t sub, const Bytes& data) {
    std::uint32_t code = 0;
    return ZV_WriteSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub, static_cast<std::uint16_t>(data.size()),
                       data.data(), &code);
  }
  // Encodes little-endian with PutU32, the byte order the emulators read and write.
  static Bytes U32(std::uint32_t v) {
    Bytes bytes(4);
    cancomm::PutU32(bytes.data(), v);
    return bytes;
  }
  // Copies the float's raw bytes in host order, for comparison with REAL32 replies.
  static Bytes F32(float v) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
  }

  // Members are initialised in declaration order, so bus_ already exists when each emulator opens
  // its port below.
  platform::TestPlatform platform_;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  std::uint16_t board_ = 0;
  TemperatureControlEmulator tcm_{bus_->Open()};
  PlatformControllerEmulator controller_{bus_->Open()};
  DilutionProbeEmulator probe_{bus_->Open()};
};

TEST_F(EmulatorsTest, TemperatureControlModuleTimeOutAndCoilFault) {
  Bytes out;
  // 0x6055 subindex 1 holds the module's time-out in milliseconds, 5000 at power-on; a write
  // changes TimeoutMs.
  ASSERT_EQ(Read(3, 0x6055, 1, out), ZV_OK);
  EXPECT_EQ(out, U32(5000));
  ASSERT_EQ(Write(3, 0x6055, 1, U32(10000)), ZV_OK);
  EXPECT_EQ(tcm_.TimeoutMs(), 10000u);

  // The coil fault's emergency carries the number of its description line, which is checked as
  // byte 2 of the 0x2008 reply.
  const int line = tcm_.DescriptionNumber("{11,9}");
  ASSERT_GT(line, 0);
  ASSERT_EQ(Read(3, 0x2004, static_cast<std::uint8_t>(line), out), ZV_OK);
  EXPECT_TRUE(std::string(out.begin(), out.end()).starts_with("{11,9}"));
  tcm_.RaiseCoilTemperatureFault();
  ASSERT_EQ(Read(3, 0x2008, 0, out), ZV_OK);
  EXPECT_EQ(out[2], line);
}

TEST_F(EmulatorsTest, PlatformControllerIdentityIsUtf16AndItsPdoIdentifierCanBeMoved) {
  Bytes out;
  ASSERT_EQ(Read(2, 0x1008, 0, out), ZV_OK);
  // The device name is served in UTF-16, as built by Utf16.
  EXPECT_EQ(out, PlatformControllerEmulator::Utf16("Ostrel Tamrix Controller"));
  ASSERT_EQ(Read(2, 0x2000, 0, out), ZV_OK);
  EXPECT_EQ(out, Bytes{0});
  // 0x1800 subindex 1 starts at 406 (0x196) and is moved to 386 (0x182); subindex 2 takes
  // transmission type 255.
  ASSERT_EQ(Read(2, 0x1800, 1, out), ZV_OK);
  EXPECT_EQ(out, U32(406));
  ASSERT_EQ(Write(2, 0x1800, 1, U32(386)), ZV_OK);
  ASSERT_EQ(Write(2, 0x1800, 2, Bytes{255}), ZV_OK);
  ASSERT_EQ(Read(2, 0x1800, 1, out), ZV_OK);
  EXPECT_EQ(out, U32(386));

  controller_.SetChamberTemperature(4.25f);
  ASSERT_EQ(Read(2, 0x6000, 3, out), ZV_OK);
  EXPECT_EQ(out, F32(4.25f));
  // Writing 1 to 0x6038 subindex 1 switches the option temperature on.
  ASSERT_EQ(Write(2, 0x6038, 1, Bytes{1}), ZV_OK);
  EXPECT_TRUE(controller_.OptionTemperatureOn());
}

// The factory identifier of the controller's process data is the AC module's thermometer PDO; once
// moved, they arrive as the controller's own.
TEST_F(EmulatorsTest, PlatformControllerSendsItsProcessDataOnTheWrittenIdentifier) {
  // The master is given 0x196 for node 22 and 0x182 for node 2, so the node of a received item
  // shows which identifier the controller used.
  ASSERT_EQ(ZV_CreatePDO(board_, 22, 1, 0, 1, 8, 7, 0x196, 0), ZV_OK);
  ASSERT_EQ(ZV_CreatePDO(board_, 2, 1, 0, 1, 8, 7, 0x182, 0), ZV_OK);
  controller_.SetChamberTemperature(4.25f);
  ASSERT_EQ(ZV_SetOperational(board_, 2), ZV_OK);
  // Takes exactly one PDO and checks that the queue is empty afterwards, so each period yields a
  // single frame.
  auto next = [this] {
    cancomm::PdoItem item;
    const std::int16_t status =
        ZV_ReadPDOEx(board_, &item.node, &item.pdo, &item.length, item.data.data(), &item.timeStamp);
    EXPECT_EQ(status, ZV_OK);
    EXPECT_EQ(ZV_ReadPDOEx(board_, &item.node, &item.pdo, &item.length, item.data.data(), &item.timeStamp),
              ZV_QUEUE_EMPTY);
    return item;
  };
  platform_.clock().Advance(PlatformControllerEmulator::kPdoPeriodMs);
  cancomm::PdoItem item = next();
  EXPECT_EQ(item.node, 22);
  // The first four bytes carry the temperature as a little-endian float.
  EXPECT_EQ(std::bit_cast<float>(cancomm::GetU32(item.data.data())), 4.25f);

  ASSERT_EQ(Write(2, 0x1800, 1, U32(386)), ZV_OK);
  platform_.clock().Advance(PlatformControllerEmulator::kPdoPeriodMs);
  item = next();
  EXPECT_EQ(item.node, 2);
  EXPECT_EQ(item.pdo, 1);
  EXPECT_EQ(std::bit_cast<float>(cancomm::GetU32(item.data.data())), 4.25f);
}

TEST_F(EmulatorsTest, PlatformControllerReadsTheChamberTemperatureFromTheSimulatedPlatform) {
  auto chamber = std::make_shared<SimulatedPlatform>();
  SetProcessPlatform(chamber);
  ASSERT_EQ(chamber->SetTemperature(10, 5, 0), 0);
  platform_.clock().Advance(60'000);
  controller_.SetChamberTemperature(4.25f);  // the platform's reading wins while it is registered
  Bytes out;
  ASSERT_EQ(Read(2, 0x6000, 3, out), ZV_OK);
  ASSERT_EQ(out.size(), 4u);
  float kelvin = 0;
  std::memcpy(&kelvin, out.data(), 4);
  EXPECT_NEAR(kelvin, 295, 0.01);  // 300 K less a minute at 5 K/min
  // Once the platform is cleared, the controller serves its own set value again.
  ClearProcessPlatform(chamber.get());
  ASSERT_EQ(Read(2, 0x6000, 3, out), ZV_OK);
  EXPECT_EQ(out, F32(4.25f));
}

TEST_F(EmulatorsTest, PlatformControllerBanksAreLoadedNamedAndSelected) {
  constexpr std::uint16_t kBanks = PidBanks::kObject;
  Bytes out;
  // Writing 1 to subindex 2 loads slot 1; subindex 0 then reports kLength subindexes.
  ASSERT_EQ(Write(2, kBanks, 2, Bytes{1}), ZV_OK);  // load slot 1
  ASSERT_EQ(Read(2, kBanks, 0, out), ZV_OK);
  ASSERT_EQ(out, Bytes{PidBanks::kLength});
  // Subindexes 5 to kLength get sub / 2: subindex 5 gets 2.5 and becomes bank value 0, and
  // subindex 20 gets 10.0 and becomes value 15.
  for (std::uint8_t sub = 5; sub <= PidBanks::kLength; ++sub) {
    ASSERT_EQ(Write(2, kBanks, sub, F32(static_cast<float>(sub) / 2)), ZV_OK);
  }
  const std::string name = "NoOShootPID";
  Bytes text(name.begin(), name.end());
  text.push_back(0);
  // The name is written with a terminating zero; subindex 2 then reads back the bank's handle.
  ASSERT_EQ(Write(2, kBanks, 1, text), ZV_OK);
  ASSERT_EQ(Read(2, kBanks, 2, out), ZV_OK);
  const std::uint8_t handle = out.at(0);
  EXPECT_GE(handle, PidBanks::kFirstHandle);
  EXPECT_EQ(controller_.BankHandle(name), handle);
  EXPECT_FLOAT_EQ(controller_.BankValues(handle)[0], 2.5f);
  EXPECT_FLOAT_EQ(controller_.BankValues(handle)[15], 10.0f);
  // The same name finds the same bank.
  ASSERT_EQ(Write(2, kBanks, 2, Bytes{0}), ZV_OK);
  ASSERT_EQ(Write(2, kBanks, 1, text), ZV_OK);
  ASSERT_EQ(Read(2, kBanks, 2, out), ZV_OK);
  EXPECT_EQ(out.at(0), handle);
  // Subindex 3 sets the PID mode.
  ASSERT_EQ(Write(2, kBanks, 3, Bytes{3}), ZV_OK);
  EXPECT_EQ(controller_.PidMode(), 3);
  // 99 names no bank, so the write is aborted.
  EXPECT_EQ(Write(2, kBanks, 2, Bytes{99}), ZV_SDO_ABORTED);
}

TEST_F(EmulatorsTest, DilutionProbeAnswers) {
  Bytes out;
  // Only the four-byte length of the answer is checked.
  ASSERT_EQ(Read(17, DilutionProbeEmulator::kProbeObject, 2, out), ZV_OK);
  EXPECT_EQ(out.size(), 4u);
}

}  // namespace
}  // namespace sorbex::sim::modules
