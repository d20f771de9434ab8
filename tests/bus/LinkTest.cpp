/*
 * Tests the link layer (`BusLink` with `TCAN`) over the virtual bus. It covers opening and freeing
 * the board, NMT start, traced raw SDO transfers, raw-read buffer limits, the operational-state
 * gate, RPDO delivery and status prefixes by level. It also covers the simulation mask,
 * family-dependent module creation, host transport registration and bus timestamps. `RpdoModule`
 * is a slave that records RPDO 1 payloads under a mutex. `LinkTest` adds the typed emulator only
 * when a test asks for it through `Module()`, so a test can place another slave at `kAcNode`
 * instead.
 */
#include <mutex>

#include "tests/support/BusFixture.h"
#include "services/BusTimeStamp.h"
#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"
#include "services/BusTimeStamp.h"
#include "host/HostRegistration.h"

namespace sorbex::bus::test {
namespace {


class RpdoModule final : public sim::modules::CanSlave {
 public:
  using CanSlave::CanSlave;
  // Shutting down in the destructor body stops the slave before `mutex_` and `received_` are
  // destroyed.
  ~RpdoModule() override { Shutdown(); }
  // Returns a copy taken under the lock, not a reference into `received_`.
  std::vector<Bytes> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 protected:
  void OnRpdo(int pdo, std::span<const std::uint8_t> data) override {
    std::lock_guard lock(mutex_);
    // Only PDO 1 is recorded; other PDO numbers are dropped.
    if (pdo == 1) received_.emplace_back(data.begin(), data.end());
  }

 private:
  std::mutex mutex_;
  std::vector<Bytes> received_;
};

class LinkTest : public BusFixture {
 protected:
  TypedModuleEmulator& Module() {
    // Created on first use and cached, so repeated calls return the same emulator.
    if (module_ == nullptr) module_ = &AddEmulator<TypedModuleEmulator>(kAcNode);
    return *module_;
  }
  TypedModuleEmulator* module_ = nullptr;
};

TEST_F(LinkTest, OpensAndReleasesTheBoard) {
  Connect();
  EXPECT_EQ(can_->DeviceName, "Ostrel USB CAN Interface");
  EXPECT_EQ(can_->SerialNumber, "");
  // The handle is saved before `Free` so the test can show that the bus library now rejects it.
  const std::uint16_t handle = link_->Handle();
  can_->Free();
  EXPECT_EQ(link_->Handle(), 0);
  EXPECT_EQ(ZV_SetOperational(handle, 0), ZV_BAD_HANDLE);
  EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(LinkTest, ABoardThatCannotOpenIsReportedAndLeavesNoHandle) {
  // A factory that yields no transport makes `InitComm` return 1 with an InitBoard error and no
  // handle. Modules built afterwards get `kNoLinkStatus`.
  cancomm::RegisterTransportFactory([]() -> std::unique_ptr<cancomm::Transport> { return nullptr; });
  EXPECT_EQ(can_->InitComm(), 1);
  EXPECT_EQ(link_->Handle(), 0);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Error, Unable to initialize CAN controller (InitBoard)"}));
  TestModule module(link_, kAcNode);
  EXPECT_EQ(module.SendSDO(10, 1.0), kNoLinkStatus);
}

TEST_F(LinkTest, SetOperationalStartsEveryNodeAndReportsAFailure) {
  auto& module = Module();
  Connect();
  EXPECT_EQ(can_->SetOperational(), 0);
  // One simulated millisecond lets the start command reach the emulator before its state is
  // checked.
  Advance(1);
  EXPECT_EQ(module.State(), sim::modules::NmtState::kOperational);
  can_->Free();
  // After `Free` the call fails with `ZV_BAD_HANDLE` and reports a SetOperational error.
  EXPECT_EQ(can_->SetOperational(), ZV_BAD_HANDLE);
  EXPECT_TRUE(HasStatus("CAN I/O Error, Unable to initialize modules (SetOperational)"));
}

TEST_F(LinkTest, RawTransfersAreTracedForTheAcModule) {
  auto& module = Module();
  Connect();
  logs_.trace.SetSwitches(services::kTraceSorbex);
  const std::array<std::uint8_t, 1> value{0x2A};
  EXPECT_EQ(can_->WriteSDO(kAcNode, TypedModuleEmulator::kTypedObject, value, 5), 0);
  EXPECT_EQ(module.Raw(TypedModuleEmulator::kTypedObject, 5), (Bytes{0x2A}));
  std::array<std::uint8_t, 256> buffer{};
  std::uint16_t length = 0;
  EXPECT_EQ(can_->ReadSDO(kAcNode, TypedModuleEmulator::kTypedObject, buffer, length, 5), 0);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(buffer[0], 0x2A);
  // Object 0x3005 aborts: the length is reset to 0 and the trace records error 11 with the abort
  // code.
  EXPECT_EQ(can_->ReadSDO(kAcNode, 0x3005, buffer, length, 0), ZV_SDO_ABORTED);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(TraceTexts(), (std::vector<std::string>{"SdoWr:  22 3000 5 len: 1 data: 2A",
                                                     "SdoRd:  22 3000 5 len: 1 data: 2A",
                                                     "SdoRd:  22 3005 0 len: 0 err 11 code 6020000 "}));
}

// The 190-byte object does not fit in 100 bytes. The raw read reports `ZV_BUFFER_TOO_SMALL`,
// zeroes the length and leaves the buffer untouched, while the vector overload on the link returns
// all 190 bytes.
TEST_F(LinkTest, RawReadHonoursTheBufferSize) {
  Module();
  Connect();
  std::array<std::uint8_t, 100> small{};
  small.fill(0xEE);
  std::uint16_t length = 7;
  EXPECT_EQ(can_->ReadSDO(kAcNode, TypedModuleEmulator::kLongObject, small, length, 1), ZV_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(small[0], 0xEE);
  std::vector<std::uint8_t> whole;
  EXPECT_EQ(link_->ReadSDO(kAcNode, TypedModuleEmulator::kLongObject, whole, 1), 0);
  EXPECT_EQ(whole, TypedModuleEmulator::Pattern(190, 3));
}

TEST_F(LinkTest, NoRawTransferLeavesWhileNotOperational) {
  auto& module = Module();
  Connect();
  // State 2 blocks raw transfers before any frame is sent, so the bus frame count and the stored
  // byte stay unchanged; state 1 lets them through.
  operationalState_ = 2;
  const std::uint64_t frames = bus_->FramesCarried();
  const std::array<std::uint8_t, 1> value{9};
  EXPECT_EQ(can_->WriteSDO(kAcNode, TypedModuleEmulator::kTypedObject, value, 5), kNotOperationalStatus);
  std::array<std::uint8_t, 256> buffer{};
  std::uint16_t length = 5;
  EXPECT_EQ(can_->ReadSDO(kAcNode, TypedModuleEmulator::kTypedObject, buffer, length, 5),
            kNotOperationalStatus);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(bus_->FramesCarried(), frames);
  EXPECT_EQ(module.Raw(TypedModuleEmulator::kTypedObject, 5), (Bytes{0}));
  // Initializing still talks.
  operationalState_ = 1;
  EXPECT_EQ(can_->WriteSDO(kAcNode, TypedModuleEmulator::kTypedObject, value, 5), 0);
}

TEST_F(LinkTest, WritePdoReachesTheModule) {
  // An `RpdoModule` sits at `kAcNode` in place of the typed emulator. Each `Advance(1)` gives the
  // preceding NMT start or PDO frame time to arrive.
  auto& module = AddEmulator<RpdoModule>(kAcNode);
  Connect();
  can_->SetOperational();
  Advance(1);
  EXPECT_EQ(can_->WritePDO(kAcNode, 1, {1, 2, 3, 4, 5, 6, 7, 8}), 0);
  Advance(1);
  EXPECT_EQ(module.Received(), (std::vector<Bytes>{{1, 2, 3, 4, 5, 6, 7, 8}}));
}

struct ErrorStatusCase {
  const char* name;
  int mode;
  const char* text;
  bool onTheLabel;
};

class ErrorStatusTest : public LinkTest, public ::testing::WithParamInterface<ErrorStatusCase> {};

// Modes 0, 1 and 2 prefix nothing, Warning and Error, and all of them show on the status label;
// mode -2 logs a warning but leaves the label empty.
TEST_P(ErrorStatusTest, PrefixesByLevel) {
  const ErrorStatusCase& c = GetParam();
  can_->ErrorStatus(c.mode, "problem");
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{c.text}));
  EXPECT_EQ(logs_.statusLine.Label().text, c.onTheLabel ? c.text : "");
}

INSTANTIATE_TEST_SUITE_P(Levels, ErrorStatusTest,
                         ::testing::Values(ErrorStatusCase{"Information", 0, "problem", true},
                                           ErrorStatusCase{"Warning", 1, "CAN I/O Warning, problem", true},
                                           ErrorStatusCase{"Error", 2, "CAN I/O Error, problem", true},
                                           ErrorStatusCase{"LoggedOnly", -2, "CAN I/O Warning, problem", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LinkTest, SimulatedLinkOpensNoBoard) {
  // The `kSimCanLink` bit makes `InitComm` succeed with handle 1 without ever calling the
  // transport factory.
  BusLink simulated(logs_.statusLine, logs_.trace, operationalState_, services::kSimCanLink);
  // A no-op deleter, because `simulated` lives on the stack and must not be deleted through the
  // shared pointer.
  auto shared = std::shared_ptr<BusLink>(&simulated, [](BusLink*) {});
  TCAN can(shared);
  int opened = 0;
  cancomm::RegisterTransportFactory([&] {
    ++opened;
    return bus_->Open();
  });
  EXPECT_EQ(can.InitComm(), 0);
  EXPECT_EQ(simulated.Handle(), 1);
  EXPECT_EQ(can.SetOperational(), 0);
  can.Free();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(simulated.Handle(), 0);
}

// A failed connection puts the option's whole mask into simulation; the next connection of the same
// link must see it.
TEST_F(LinkTest, TheOptionsMaskIsReadWhereItIsUsed) {
  // The link sees the change made to `mask` after it was constructed, so it reads this atomic each
  // time rather than a copy. The atomic must therefore outlive the link.
  std::atomic<std::int32_t> mask{0};
  auto link = std::make_shared<BusLink>(logs_.statusLine, logs_.trace, operationalState_, mask);
  EXPECT_FALSE(link->Simulated(services::kSimCanLink));
  mask = services::kSimAll;
  EXPECT_EQ(link->SimulationMask(), services::kSimAll);
  EXPECT_TRUE(link->Simulated(services::kSimCanLink | services::kSimMotor));
  int opened = 0;
  cancomm::RegisterTransportFactory([&] {
    ++opened;
    return bus_->Open();
  });
  TCAN can(link);
  EXPECT_EQ(can.InitComm(), 0);
  EXPECT_EQ(link->Handle(), 1);
  EXPECT_EQ(opened, 0);
  can.Free();
}

// For each family, the first factory fills `SorbexModule` and the empty second one leaves `Motor`
// null. The third factory is handed the link's family. A second `Create` keeps the same
// `SorbexModule`. `Free` clears `SorbexModule`, `Oven` and `Tcm` but leaves `Tamrix` as it was.
TEST_F(LinkTest, CreateMakesTheFamilyModules) {
  const struct {
    services::PlatformFamily family;
    bool tamrix, tcm;
  } cases[] = {{services::PlatformFamily::Kelvra, false, false},
               {services::PlatformFamily::Tamrix, true, false},
               {services::PlatformFamily::Brenvo, false, true}};
  for (const auto& c : cases) {
    auto link = std::make_shared<BusLink>(logs_.statusLine, logs_.trace, operationalState_, 0, c.family);
    services::PlatformFamily ovenFamily = services::PlatformFamily::None;
    TCAN can(link, {[](const auto& l) { return std::make_shared<TestModule>(l, 22); }, {},
                    [&](const auto& l, services::PlatformFamily f) {
                      ovenFamily = f;
                      return std::make_shared<TestModule>(l, 12);
                    }});
    can.Create();
    EXPECT_NE(can.SorbexModule, nullptr);
    EXPECT_EQ(can.Motor, nullptr);
    EXPECT_EQ(ovenFamily, c.family);
    EXPECT_EQ(can.Tamrix != nullptr, c.tamrix);
    EXPECT_EQ(can.Tcm != nullptr, c.tcm);
    const TModule* first = can.SorbexModule.get();
    can.Create();
    EXPECT_EQ(can.SorbexModule.get(), first);
    auto tamrix = can.Tamrix;
    can.Free();
    EXPECT_EQ(can.SorbexModule, nullptr);
    EXPECT_EQ(can.Oven, nullptr);
    EXPECT_EQ(can.Tcm, nullptr);
    EXPECT_EQ(can.Tamrix, tamrix);
  }
}

TEST_F(LinkTest, HostRegistrationHandsTheTransportToTheBusLibrary) {
  int opened = 0;
  host::HostRegistration registration;
  registration.busTransport = [&] {
    ++opened;
    return bus_->Open();
  };
  // `Connect` opens the bus through the registered `busTransport` exactly once. Registering
  // `nullptr` afterwards withdraws it.
  sorbex_register_host(&registration);
  Connect();
  EXPECT_EQ(opened, 1);
  can_->Free();
  sorbex_register_host(nullptr);
}

TEST_F(LinkTest, TimeStampsAreTheBusLibrarysSeconds) {
  // 2500 ms on the platform clock read as 2.5 seconds by both timestamp calls; the value stays put
  // because the clock does not move between calls.
  platform_.clock().Advance(2500);
  EXPECT_EQ(services::BusTimeStamp(), 2.5);
  EXPECT_EQ(services::BusTimeStamp(), 2.5);
  EXPECT_EQ(ZV_TimeStamp(), 2.5);
}

}  // namespace
}  // namespace sorbex::bus::test
