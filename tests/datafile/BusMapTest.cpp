// Mapped channels read from an emulated module over the virtual bus.
#include <gtest/gtest.h>

#include "DatafileFixture.h"
#include "bus/BusLink.h"
#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "datafile/ModuleChannelReader.h"
#include "services/OptionLogs.h"
#include "sim/modules/CanSlave.h"

namespace sorbex::datafile::test {
namespace {

// Shutdown runs from the most derived destructor, so it is called while the whole Module still
// exists and before the CanSlave base part is destroyed.
class Module final : public sim::modules::CanSlave {
 public:
  using CanSlave::CanSlave;
  ~Module() override { Shutdown(); }
};

class BusMapTest : public DatafileFixture {
 protected:
  // The steps run in a fixed order: register the bus as the transport factory, then init the
  // board, hand its handle to the link, attach the module on its own port of the same bus, power
  // it on, and advance the clock one unit.
  BusMapTest() {
    // The init-capture copies the shared_ptr, so the bus stays alive for as long as the registered
    // factory holds it.
    cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
    link_->SetHandle(board_);
    module_ = std::make_unique<Module>(kNode, bus_->Open());
    module_->SetIdentity("PROBE, \"A\"", "HW 1", "SW 2");
    module_->PowerOn();
    platform_.clock().Advance(1);
  }
  // Tear-down reverses the set-up: release the board, destroy the module, then register an empty
  // factory.
  ~BusMapTest() override {
    ZV_ReleaseBoard(board_);
    module_.reset();
    cancomm::RegisterTransportFactory({});
  }

  static constexpr int kNode = 4;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  std::uint16_t board_ = 0;
  services::OptionNames names_ = services::OptionNames::For(false);
  // logs_ must be declared after names_, and link_ after logs_ and operationalState_, because
  // members are initialised in declaration order and each of these uses the earlier ones.
  services::OptionLogs logs_{names_, platform_.activation(), platform_.dispatcher()};
  std::atomic<int> operationalState_{0};
  std::shared_ptr<bus::BusLink> link_ = std::make_shared<bus::BusLink>(logs_.statusLine, logs_.trace, operationalState_, 0);
  std::unique_ptr<Module> module_;
};

TEST_F(BusMapTest, ChannelsReadThroughTheBusLink) {
  WriteText(Path("bus.qmap"),
            "CHANNEL1=4,$1000,0,S32,Device type\r\n"
            "CHANNEL2=4,$1008,0,STR,Name\r\n"
            "CHANNEL3=4,$2FFF,0,U8,Missing\r\n");
  // The flag bits select channels, one bit per channel, so 0b111 enables channels 1 to 3.
  maps_.SetFileAndFlags(kSequenceMap, Path("bus.qmap"), 0b111);
  ASSERT_EQ(maps_.LoadDataMap(kSequenceMap, {}), 0);

  dc::TVsmMeasurement m = DcPoint(1);
  maps_.ReadMappedData(kSequenceMap, m.fMappedFields, ModuleChannelReader(link_), false);
  EXPECT_EQ(m.fMappedFields[0], "401");
  EXPECT_EQ(m.fMappedFields[1], "'PROBE, \"A\"'");
  EXPECT_EQ(m.fMappedFields[2], "");  // aborted: blocked for ten seconds
  // In the row the device text is one quoted cell.
  EXPECT_TRUE(DatafileRow(m, RowContext{}).ends_with(",401,\"'PROBE, \"\"A\"\"'\",,,,,,,,,,,,,,"));

  // Deactivating, or without the link, nothing is read and the columns stay empty.
  operationalState_ = 2;
  // With operationalState_ at 2 the test expects no read to reach the module, so channel 1 stays
  // empty.
  dc::TVsmMeasurement refused = DcPoint(2);
  maps_.ReadMappedData(kSequenceMap, refused.fMappedFields, ModuleChannelReader(link_), false);
  EXPECT_EQ(refused.fMappedFields[0], "");
  operationalState_ = 0;
  // orphan is built while link_ is still set; after link_.reset() the test expects reads through
  // it to leave the cells empty.
  const SdoReader orphan = ModuleChannelReader(link_);
  link_.reset();
  dc::TVsmMeasurement gone = DcPoint(3);
  maps_.ReadMappedData(kSequenceMap, gone.fMappedFields, orphan, false);
  EXPECT_EQ(gone.fMappedFields[0], "");
}

}  // namespace
}  // namespace sorbex::datafile::test
