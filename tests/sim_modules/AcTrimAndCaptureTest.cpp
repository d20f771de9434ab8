// The AC module's trim coil, its nulling search and its waveform capture, over raw transfers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>

#include "cancomm/SdoAbort.h"
#include "cancomm/VirtualBus.h"
#include "cancomm/ZvApi.h"
#include "platform/TestPlatform.h"
#include "sim/modules/AcModuleEmulator.h"

namespace sorbex::sim::modules {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Complex = std::complex<double>;

// Channel 1 is all background, channel 2 adds a calibration signal; both per oersted.
class BackgroundSignal final : public LockinSignal {
 public:
  // Scales each per-oersted term by the drive; at 2 Oe, ch1 is (4e-4, 1e-3). Harmonic 3 is kept
  // only when bit 0x4 of the harmonic mask is set.
  LockinSample Sample(const LockinSettings& s) override {
    LockinSample out;
    out.ch1 = bgPerOe * s.driveOe;
    out.ch2 = out.ch1 + calPerOe * s.driveOe;
    out.harmonics[1] = third * s.driveOe;  // harmonic 3, when asked for
    if ((s.harmonicMask & 0x4) == 0) out.harmonics[1] = 0;
    return out;
  }
  // A fixed coil-set temperature; none of these tests checks it.
  double CoilsetTemperatureK() override { return 4.2; }
  // Returns the same value as ch1, which is what the nulling search has to cancel.
  Complex Background(const LockinSettings& s) override { return bgPerOe * s.driveOe; }

  Complex bgPerOe{2e-4, 5e-4};
  Complex calPerOe{0, -3e-4};
  Complex third{1e-5, 0};
};

class AcTrimRig : public ::testing::Test {
 protected:
  static constexpr int kNode = AcModuleEmulator::kNode;

  // The transport factory must be registered before ZV_InitBoard, and the signal must be set
  // before PowerOn; the 1 ms advance lets the module boot.
  AcTrimRig() {
    cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
    module_.SetSignal(signal_);
    module_.PowerOn();
    platform_.clock().Advance(1);
  }
  ~AcTrimRig() override {
    ZV_ReleaseBoard(board_);
    module_.Shutdown();
    cancomm::RegisterTransportFactory({});
  }
  std::int16_t Write(std::uint16_t index, std::uint8_t sub, const Bytes& data) {
    std::uint32_t code = 0;
    return ZV_WriteSDO(board_, kNode, 1, index, sub, static_cast<std::uint16_t>(data.size()), data.data(), &code);
  }
  // Reads into a 256-byte buffer, trims it to the reported length and, if asked, hands back the
  // SDO abort code.
  std::int16_t Read(std::uint16_t index, std::uint8_t sub, Bytes& out, std::uint32_t* abortCode = nullptr) {
    out.assign(256, 0);
    std::uint16_t length = 0;
    std::uint32_t code = 0;
    const std::int16_t r = ZV_ReadSDO(board_, kNode, 1, index, sub, &length, out.data(), 256, &code);
    out.resize(length);
    if (abortCode != nullptr) *abortCode = code;
    return r;
  }
  float ReadF32(std::uint16_t index, std::uint8_t sub) {
    Bytes b;
    EXPECT_EQ(Read(index, sub, b), ZV_OK);
    float v = 0;
    if (b.size() >= 4) std::memcpy(&v, b.data(), 4);
    return v;
  }
  std::uint8_t ReadU8(std::uint16_t index, std::uint8_t sub) {
    Bytes b;
    EXPECT_EQ(Read(index, sub, b), ZV_OK);
    // An empty read gives 0xEE, a value none of the checked statuses use.
    return b.empty() ? 0xEE : b[0];
  }
  static Bytes F32(float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  }
  // Little-endian: 0x01F4 becomes {0xF4, 0x01}.
  static Bytes U16(std::uint16_t v) { return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; }
  // Writes the drive to sub 1, the frequency to sub 2 and the mode to sub 5, then starts measuring
  // with 1 to sub 6.
  void Start(float drive, float frequency, std::uint16_t mode = 0) {
    ASSERT_EQ(Write(0x6000, 1, F32(drive)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 2, F32(frequency)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 3, F32(0.1f)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 5, U16(mode)), ZV_OK);
    ASSERT_EQ(Write(0x6000, 6, Bytes{1}), ZV_OK);
  }
  // Channel 1 and 2 of the result block after two fresh results.
  std::pair<Complex, Complex> Channels() {
    platform_.clock().Advance(250);
    const Bytes block = module_.ResultBlock();
    auto f = [&](std::size_t offset) {
      float v = 0;
      std::memcpy(&v, block.data() + offset, 4);
      return static_cast<double>(v);
    };
    // Channel 1 is read from the result block as real and imaginary floats at bytes 8 and 12, and
    // channel 2 at bytes 24 and 28.
    return {{f(8), f(12)}, {f(24), f(28)}};
  }

  platform::TestPlatform platform_;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  std::uint16_t board_ = 0;
  std::shared_ptr<BackgroundSignal> signal_ = std::make_shared<BackgroundSignal>();
  // Constructed last, so the bus it opens on and the signal it is given already exist.
  AcModuleEmulator module_{kNode, bus_->Open()};
};

TEST_F(AcTrimRig, NullingCommandsMoveTheStatusAsTheModuleWorks) {
  struct Case {
    const char* what;
    std::uint8_t command;
    bool fault;
    std::uint8_t during;  // status right after the command
    std::int64_t takesMs;
    std::uint8_t after;
    bool trimOn;
  };
  // A search at the 1 s nulling time takes 0.5 s + 3 x 1 s.
  const Case cases[] = {
      {"search", 1, false, 1, 3500, 5, true},
      {"target phase", 3, false, 3, AcModuleEmulator::kTargetPhaseMs, 5, true},
      {"off", 0, false, 0, 0, 0, false},
      {"search under a fault", 1, true, 1, 3500, 4, false},
  };
  ASSERT_EQ(Write(0x6010, 1, F32(1)), ZV_OK);
  ASSERT_EQ(Write(0x6010, 2, F32(1000)), ZV_OK);
  ASSERT_EQ(Write(0x6010, 3, F32(1)), ZV_OK);
  // The cases share one module and run in order: off follows the target phase, and the faulted
  // search starts from off.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The nulling fault is set before the command, so it decides how that search ends.
    module_.SetNullingFault(c.fault);
    ASSERT_EQ(Write(0x6010, 4, Bytes{c.command}), ZV_OK);
    EXPECT_EQ(ReadU8(0x6011, 3), c.during);
    if (c.takesMs > 0) {
      // Reads 20 ms before and 20 ms after the expected end, bracketing the change, for example at
      // 3480 and 3520 ms for a search.
      platform_.clock().Advance(c.takesMs - 20);
      EXPECT_EQ(ReadU8(0x6011, 3), c.during);
      platform_.clock().Advance(40);
    }
    EXPECT_EQ(ReadU8(0x6011, 3), c.after);
    EXPECT_EQ(module_.TrimInUse().on, c.trimOn);
  }
  // An unknown command is refused.
  EXPECT_EQ(Write(0x6010, 4, Bytes{7}), ZV_SDO_ABORTED);
}

TEST_F(AcTrimRig, TheSearchCancelsTheBackgroundAtEveryDriveAndLeavesTheCalibration) {
  ASSERT_EQ(Write(0x6010, 1, F32(1)), ZV_OK);
  ASSERT_EQ(Write(0x6010, 2, F32(1000)), ZV_OK);
  ASSERT_EQ(Write(0x6010, 3, F32(1)), ZV_OK);
  ASSERT_EQ(Write(0x6010, 4, Bytes{1}), ZV_OK);
  platform_.clock().Advance(3600);
  ASSERT_EQ(ReadU8(0x6011, 3), 5);
  // ratio e^{i phase} = bg per Oe / (1 uV per Oe Hz x 1000 Hz)
  const Complex expected = signal_->bgPerOe / (kTrimVoltsPerOeHz * 1000);
  // The trim the search leaves is the background per oersted over the trim response at 1000 Hz:
  // the magnitude goes to sub 1 and the phase, in degrees, to sub 2.
  EXPECT_NEAR(ReadF32(0x6011, 1), std::abs(expected), 1e-5);
  EXPECT_NEAR(ReadF32(0x6011, 2), std::arg(expected) * 180 / std::numbers::pi, 1e-3);
  struct Case {
    float drive;
    std::uint16_t mode;
  };
  const Case cases[] = {{1, 0}, {7, 0}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    Start(c.drive, 1000, c.mode);
    const auto [ch1, ch2] = Channels();
    // Cancellation is checked against the untrimmed background: at 7 Oe, |bg| x 7 is about
    // 3.77e-3, so ch1 must stay under about 3.77e-6.
    EXPECT_LT(std::abs(ch1), 1e-3 * std::abs(signal_->bgPerOe * static_cast<double>(c.drive)));
    // The calibration signal, ch2 - ch1, is left whole by the trim.
    EXPECT_NEAR(std::abs(ch2 - ch1), std::abs(signal_->calPerOe) * c.drive, 1e-9);
    // Measuring is stopped, and the module gets 100 ms, before the next drive starts.
    ASSERT_EQ(Write(0x6000, 6, Bytes{0}), ZV_OK);
    platform_.clock().Advance(100);
  }
}

TEST_F(AcTrimRig, AWrittenTrimIsUsedAsGivenInTheAcModesOnly) {
  struct Case {
    std::uint16_t mode;
    bool trimmed;
  };
  // Modes 0 and 1 apply the trim, and mode 2 does not.
  const Case cases[] = {{0, true}, {1, true}, {2, false}};
  ASSERT_EQ(Write(0x6011, 1, F32(0.5f)), ZV_OK);
  ASSERT_EQ(Write(0x6011, 2, F32(90)), ZV_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Start(2, 500, c.mode);
    const auto [ch1, ch2] = Channels();
    // -0.5 e^{i 90} x 1 uV x 2 Oe x 500 Hz
    const Complex trim = c.trimmed ? Complex(0, -0.5e-3) : Complex();
    // The untrimmed ch1 at 2 Oe is (4e-4, 1e-3); the trim brings the imaginary part down to 5e-4.
    EXPECT_NEAR(ch1.real(), (signal_->bgPerOe * 2.0 + trim).real(), 1e-9);
    EXPECT_NEAR(ch1.imag(), (signal_->bgPerOe * 2.0 + trim).imag(), 1e-9);
    ASSERT_EQ(Write(0x6000, 6, Bytes{0}), ZV_OK);
    platform_.clock().Advance(100);
  }
}

TEST_F(AcTrimRig, ACaptureHandsOutOnePeriodOfBothChannelsThenNoData) {
  struct Case {
    std::uint16_t waves;
    int points;
    std::optional<std::int64_t> readyAfterMs;  // none: never ready
  };
  // At 500 Hz a wave takes 2 ms.
  const Case cases[] = {{10, 64, 20}, {1, 64, 2}, {0, 64, std::nullopt}, {3, 600, 6}};
  Start(2, 500);
  platform_.clock().Advance(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waves);
    module_.SetWaveformPoints(c.points);
    // Writes 255 to sub 1, sets the number of waves in sub 2 and 1 in sub 3, then writes 0 to sub
    // 1, which is taken as the arming time.
    ASSERT_EQ(Write(0x6400, 1, Bytes{255}), ZV_OK);
    ASSERT_EQ(Write(0x6400, 2, U16(c.waves)), ZV_OK);
    ASSERT_EQ(Write(0x6400, 3, U16(1)), ZV_OK);
    ASSERT_EQ(Write(0x6400, 1, Bytes{0}), ZV_OK);
    const std::int64_t armed = platform_.clock().NowMs();
    // The not-ready check is made only for the captures of 10 ms or more and for the one that
    // never finishes.
    if (!c.readyAfterMs || *c.readyAfterMs >= 10) {
      EXPECT_EQ(ReadU8(0x6400, 1), 0);
    }
    if (!c.readyAfterMs) {
      platform_.clock().Advance(1000);
      EXPECT_EQ(ReadU8(0x6400, 1), 0);
      continue;
    }
    // Waits until 2 ms after the expected end: for 10 waves at 500 Hz, that is 22 ms after arming.
    platform_.clock().Advance(std::max<std::int64_t>(0, armed + *c.readyAfterMs + 2 - platform_.clock().NowMs()));
    ASSERT_EQ(ReadU8(0x6400, 1), 1);
    // Each read of sub 1 or sub 2 hands out the next point of one period, sampled at the middle of
    // its slot, (i + 0.5) / points of a turn, for both 64 and 600 points.
    for (int i = 0; i < c.points; ++i) {
      const double theta = 2 * std::numbers::pi * (i + 0.5) / c.points;
      const Complex turn = std::polar(1.0, theta);
      const double ch1 = (signal_->bgPerOe * 2.0 * turn).real();
      const double ch2 = ((signal_->bgPerOe + signal_->calPerOe) * 2.0 * turn).real();
      // Harmonic 3 shows in the waveform though the lock-in measures none.
      const double third = (signal_->third * 2.0 * std::polar(1.0, 3 * theta)).real();
      ASSERT_NEAR(ReadF32(0x6401, 1), ch1 + third, 1e-8) << i;
      ASSERT_NEAR(ReadF32(0x6401, 2), ch2 + third, 1e-8) << i;
    }
    Bytes out;
    std::uint32_t code = 0;
    // Once every point has been read, both channels abort with kNoData.
    EXPECT_EQ(Read(0x6401, 1, out, &code), ZV_SDO_ABORTED);
    EXPECT_EQ(code, cancomm::abort::kNoData);
    EXPECT_EQ(Read(0x6401, 2, out, &code), ZV_SDO_ABORTED);
    EXPECT_EQ(code, cancomm::abort::kNoData);
  }
}

}  // namespace
}  // namespace sorbex::sim::modules
