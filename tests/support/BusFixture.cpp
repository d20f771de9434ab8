/*
 * Support code for the bus tests. TypedModuleEmulator is an emulated module with a fixed identity,
 * event descriptions, calibration list and typed, domain and long objects. TestModule runs TModule
 * against kTestTable. BusFixture gives each test its own temporary folder for the status and debug
 * logs and routes every transport opened by the communication layer to the fixture's virtual bus.
 * It then builds the BusLink and TCAN over it. Advance and DriveWorkers step the manual clock,
 * then wait for bus callbacks and drain the dispatcher. The log readers strip the timestamp fields
 * and skip lines that ClearLogs has marked as seen.
 */
#include "tests/support/BusFixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <cstring>

#include "cancomm/BoardControl.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "tests/support/TestFolderName.h"

namespace sorbex::bus::test {

namespace fs = std::filesystem;
using sim::modules::Access;
using sim::modules::DataType;

Bytes TypedModuleEmulator::Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  // Each byte is seed + 13·i truncated to 8 bits: seed 3 gives 3, 16, 29, … and wraps at i = 20 to
  // 263 mod 256 = 7.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 13 * i);
  return bytes;
}

TypedModuleEmulator::TypedModuleEmulator(int node, std::unique_ptr<cancomm::Transport> port)
    : CanSlave(node, std::move(port)) {
  SetIdentity("Ostrel SORBEX Module", "Rev B", "2.10.3");
  SetDescriptions({"{1,0} Power on", "{14,0} DSP card missing", "{14,1} DSP card programming %d",
                   "{15,4} Stop measuring", "{8,1} Following error %ld", "{2,2} Levels %d and %d"});
  SetCalibrationList(1, {sim::modules::CalibrationEntry::Float("GAIN", 1.5f),
                         sim::modules::CalibrationEntry::Text("SERIAL", "A123"),
                         sim::modules::CalibrationEntry::Unsigned("  COUNT ", 3, 70000)});
  // Every object is added inside the Locked callback. Subs 1–7 are unsigned entries of the listed
  // types, subs 8–10 are REAL32 entries, the domain object starts empty, and the two read-only
  // long objects hold 190 and 20 pattern bytes.
  Locked([](sim::modules::ObjectDictionary& d) {
    constexpr auto rw = Access::kReadWrite;
    d.AddUnsigned(kTypedObject, 1, DataType::kBoolean, rw, 0);
    d.AddUnsigned(kTypedObject, 2, DataType::kInteger8, rw, 0);
    d.AddUnsigned(kTypedObject, 3, DataType::kInteger16, rw, 0);
    d.AddUnsigned(kTypedObject, 4, DataType::kInteger32, rw, 0);
    d.AddUnsigned(kTypedObject, 5, DataType::kUnsigned8, rw, 0);
    d.AddUnsigned(kTypedObject, 6, DataType::kUnsigned16, rw, 0);
    d.AddUnsigned(kTypedObject, 7, DataType::kUnsigned32, rw, 0);
    d.AddReal32(kTypedObject, 8, rw, 0);
    d.AddReal32(kTypedObject, 9, rw, 0);
    d.AddReal32(kTypedObject, 10, rw, 0);
    d.Add(kDomainObject, 0, DataType::kDomain, rw, {});
    d.Add(kLongObject, 1, DataType::kDomain, Access::kReadOnly, Pattern(190, 3));
    d.Add(kLongObject, 2, DataType::kDomain, Access::kReadOnly, Pattern(20, 9));
  });
}

namespace {

constexpr SdoEntry kTestTable[] = {
    {1, 0x1008, 0, 11, 0},  {2, 0x1009, 0, 11, 0},  {3, 0x100A, 0, 11, 0},  {4, 0x2000, 0, 5, 0},
    {5, 0x2003, 0, 5, 0},   {6, 0x5FFF, 1, 7, 0},   {10, 0x3000, 1, 1, 0},  {11, 0x3000, 2, 2, 0},
    {12, 0x3000, 3, 3, 0},  {13, 0x3000, 4, 4, 0},  {14, 0x3000, 5, 5, 0},  {15, 0x3000, 6, 6, 0},
    {16, 0x3000, 7, 7, 0},  {17, 0x3000, 8, 8, -3}, {18, 0x3000, 9, 8, 2},  {19, 0x3001, 0, 11, 16},
    {20, 0x3000, 10, 9, 0}, {21, 0x3000, 10, 8, 0}, {22, 0x3002, 1, 11, 0}, {23, 0x3002, 2, 11, 0},
    {24, 0x3000, 10, 8, 1}, {25, 0x3000, 10, 8, -1}, {26, 0x3000, 10, 8, -2}, {27, 0x3000, 10, 8, 3},
    {-1, 0, 0, 0, 0},       {30, 0x3000, 5, 5, 0},
};

}  // namespace

TestModule::TestModule(std::shared_ptr<BusLink> link, int node, std::int32_t simtypeBits, std::uint32_t traceBits)
    : TModule(std::move(link), kTestTable, simtypeBits, traceBits, node) {
  // The table passed to TModule is the same one that Table() returns.
  ModuleName = "Test module";
}

std::span<const SdoEntry> TestModule::Table() { return kTestTable; }

BusFixture::BusFixture(std::int32_t simulationMask, services::PlatformFamily family)
    : dir_(fs::temp_directory_path() / ::sorbex::test::TestFolderName("sorbex-bus-")) {
  platform_.activation().SetState(platform::Activation::kInstalled);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  logs_.statusLog.SetFileName((dir_ / "status.txt").string());
  logs_.trace.SetDebugLogOn(true);
  logs_.trace.OpenDebugLog((dir_ / "debug.txt").string());
  // The factory keeps its own shared pointer to the bus and opens a new endpoint on it for each
  // transport. It is registered before the link is built and cleared in the destructor.
  cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
  link_ = std::make_shared<BusLink>(logs_.statusLine, logs_.trace, operationalState_, simulationMask, family);
  can_ = std::make_unique<TCAN>(link_);
  MotionAbort() = false;
}

BusFixture::~BusFixture() {
  // TCAN goes first, then the emulators, and only then is the factory unregistered. The logs are
  // closed before the folder is deleted.
  can_.reset();
  emulators_.clear();
  cancomm::RegisterTransportFactory({});
  logs_.trace.CloseDebugLog();
  logs_.statusLog.Close();
  fs::remove_all(dir_);
}

Bytes RealAndStatus(float value, std::uint16_t status) {
  Bytes data(8, 0);
  // The float's bytes are copied in host order, the status follows at offset 4, and bytes 6–7 stay
  // zero.
  std::memcpy(data.data(), &value, 4);
  cancomm::PutU16(&data[4], status);
  return data;
}

Bytes TwoReals(float first, float second) {
  Bytes data(8);
  std::memcpy(data.data(), &first, 4);
  std::memcpy(data.data() + 4, &second, 4);
  return data;
}

void BusFixture::OpenProcessData(int node) {
  // Creates process data objects 1 to 3 for the node. All three use the identifier 0x180 + node,
  // e.g. 0x183 for node 3.
  for (std::uint8_t pdo = 1; pdo <= 3; ++pdo) {
    EXPECT_EQ(ZV_CreatePDO(link_->Handle(), static_cast<std::uint8_t>(node), pdo, 0, 1, 8, 7,
                           static_cast<std::uint32_t>(0x180 + node), 0),
              0);
  }
}

void BusFixture::Connect() {
  // InitComm must succeed and leave a nonzero handle; the 1 ms advance follows the connection.
  ASSERT_EQ(can_->InitComm(), 0);
  ASSERT_NE(link_->Handle(), 0);
  platform_.clock().Advance(1);
}

void BusFixture::Advance(std::int64_t ms) {
  platform_.clock().Advance(ms);
  // Callbacks triggered by the clock step finish before the dispatcher runs posted work. With no
  // handle yet, only the dispatcher is drained.
  if (link_->Handle() != 0) cancomm::WaitCallbacksIdle(link_->Handle());
  platform_.dispatcher().ProcessPending();
}

bool BusFixture::DriveWorkers(const std::function<int()>& running, std::int64_t maxMs,
                              const std::function<void()>& beforeStep) {
  // Returns the clock's result. Each step drains the bus callbacks and the dispatcher before the
  // optional beforeStep hook runs.
  return platform_.clock().DriveWorkers(running, maxMs, [&] {
    if (link_->Handle() != 0) cancomm::WaitCallbacksIdle(link_->Handle());
    platform_.dispatcher().ProcessPending();
    if (beforeStep) beforeStep();
  });
}

namespace {

std::vector<std::string> Texts(const fs::path& path, std::size_t from) {
  std::vector<std::string> texts;
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    // Skips the first from lines, the ones ClearLogs has already counted.
    if (n++ < from) continue;
    // "YYYY-MM-DD HH:MM:SS seconds text"
    std::size_t at = 0;
    // Finds the third space, after the date, time and seconds fields: "a b c text" yields "text".
    // A line with fewer than three spaces is kept whole.
    for (int i = 0; i < 3 && at != std::string::npos; ++i) at = line.find(' ', at + (i > 0 ? 1 : 0));
    texts.push_back(at == std::string::npos ? line : line.substr(at + 1));
  }
  return texts;
}

}  // namespace

std::vector<std::string> BusFixture::StatusTexts() const { return Texts(dir_ / "status.txt", statusMark_); }

bool BusFixture::HasStatus(const std::string& text) const {
  for (const std::string& s : StatusTexts()) {
    if (s == text) return true;
  }
  return false;
}

std::vector<std::string> BusFixture::TraceTexts() {
  // The trace is updated before its file is read, so the latest entries are included.
  logs_.trace.Update();
  return Texts(dir_ / "debug.txt", traceMark_);
}

bool BusFixture::HasTrace(const std::string& text) {
  for (const std::string& s : TraceTexts()) {
    if (s == text) return true;
  }
  return false;
}

void BusFixture::ClearLogs() {
  // Both marks advance by the number of lines now visible, so later reads return only newer lines.
  statusMark_ += StatusTexts().size();
  traceMark_ += TraceTexts().size();
}

}  // namespace sorbex::bus::test
