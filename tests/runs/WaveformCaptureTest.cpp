// The waveform capture: its thread, its bounds, what it writes and where.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/TestPlatform.h"
#include "runs/WaveformCapture.h"
#include "tests/support/TestFolderName.h"

namespace sorbex::runs {
namespace {

namespace fs = std::filesystem;

// Each row gives the enable count, frequency and duration, and the wave count WavesFor must
// return. With an enable of -1 the result follows frequency times duration, with the duration
// capped at 1 s: 1000 Hz for 5 s gives 1000. A zero duration also gives 10 at 10 Hz, the same as 1
// s would. A positive enable sets the count itself (20, or 3 instead of 5). The result never drops
// below 1: 10 Hz for 0.05 s is half a wave and still gives 1.
TEST(WaveformNumbers, WavesAreAtLeastOneAndAtMostTheLimit) {
  struct Case {
    int enable;
    double f, duration;
    int waves;
  };
  const Case cases[] = {
      {-1, 1000, 5, 1000},  // a duration above 1 s counts as 1 s
      {20, 1000, 5, 20},
      {-1, 10, 0.05, 1},    // half a wave still records one
      {-1, 10, 0, 10},
      {3, 10, 0.5, 3},
  };
  for (const Case& c : cases) {
    // Streams frequency and duration so that a failing row can be told apart from the others.
    EXPECT_EQ(WaveformCapture::WavesFor(c.enable, c.f, c.duration), c.waves) << c.f << " Hz " << c.duration << " s";
  }
  // Pins DeadlineMs to one worked value, 10200 ms for 100 and 1000. The bound in
  // ACaptureThatCannotEndFailsWithinItsBound is computed with this same function.
  EXPECT_EQ(WaveformCapture::DeadlineMs(100, 1000), 10200);
}

// A data file that exists gets its ".dat" ending (in either case) replaced by ".wav.dat". Any
// other ending, or none, is kept whole and ".wav.dat" is added. A missing data file, or an empty
// name, falls back to the log folder with a name built from the moment.
TEST(WaveformNumbers, FileNameBesideTheDataFileOrInTheLogFolder) {
  // A fixed moment keeps the fallback name stable: 2026-03-07 09:05 becomes "260307-0905", using
  // the year's last two digits, then month, day, hour and minute.
  const platform::DateTime when{2026, 3, 7, 9, 5, 0, 0};
  struct Case {
    std::string datafile;
    bool exists;
    std::string expected;
  };
  const Case cases[] = {
      {"/d/run.dat", true, "/d/run.wav.dat"},
      {"/d/run.DAT", true, "/d/run.wav.dat"},
      {"/d/run", true, "/d/run.wav.dat"},         // no extension: nothing of the name is lost
      {"/d/a.csv", true, "/d/a.csv.wav.dat"},
      {"/d/x.dat", false, "/logs/waveform-260307-0905.wav.dat"},
      {"", true, "/logs/waveform-260307-0905.wav.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaveformCapture::FileName(c.datafile, c.exists, "/logs", when), c.expected) << c.datafile;
  }
}

// The module's capture parameters as a small fake: ready after some polls, then samples.
struct FakeCapture {
  // Every port callback takes this lock, because the callbacks run on the capture thread while the
  // test reads these fields.
  std::mutex lock;
  // With 2, the first two control reads give 0 and the third gives 1.
  int readyAfter = 2;      // reads of the control parameter before it reports 1
  int samples = 10;        // pairs before the end status
  // signalReads counts failed reads too. With 3, signal reads 3, 6, 9 and so on fail.
  int failEvery = 0;       // > 0: every n-th signal read fails with status 10
  // Every real read fails, so neither a pair nor the end status ever arrives.
  bool failForever = false;
  // The control parameter reads 0 for ever.
  bool neverReady = false;
  int controlReads = 0;
  // Only the second read of a pair advances this. A failed signal read therefore never uses up a
  // sample: the next signal read returns the same value.
  int pairs = 0;
  int signalReads = 0;
  // Every (parameter, value) write, in order, so that a test can compare the whole setup sequence.
  std::vector<std::pair<int, int>> writes;

  WaveformPort Port() {
    WaveformPort port;
    // Records the write and always reports success (0).
    port.write = [this](int p, int v) {
      std::lock_guard g(lock);
      writes.emplace_back(p, v);
      return 0;
    };
    // Only the control parameter is answered; any other parameter returns status 5.
    port.readInt = [this](int p, int& v) {
      std::lock_guard g(lock);
      if (p != waveform::kControl) return 5;
      // The && short-circuits, so controlReads is not counted while neverReady is set.
      v = !neverReady && ++controlReads > readyAfter ? 1 : 0;
      return 0;
    };
    port.readReal = [this](int p, double& v) {
      std::lock_guard g(lock);
      if (failForever) return 10;
      // Signal values run 1, 2, 3 and so on, never 0. A zero in a written file can therefore only
      // be a failed read that was stored.
      if (p == waveform::kSignal) {
        ++signalReads;
        if (failEvery > 0 && signalReads % failEvery == 0) return 10;
        // Once all pairs are given, both reads return the end status, and the capture thread stops
        // on that status.
        if (pairs >= samples) return waveform::kEndStatus;
        v = pairs + 1;
        return 0;
      }
      if (pairs >= samples) return waveform::kEndStatus;
      // The other channel is 1.8 times the same index, the same ratio the simulated-module test
      // checks.
      v = 1.8 * (pairs + 1);
      ++pairs;
      return 0;
    };
    return port;
  }
};

// Each test works in its own temporary folder, named by TestFolderName and removed afterwards.
class WaveformCaptureTest : public ::testing::Test {
 protected:
  WaveformCaptureTest() : dir_(fs::temp_directory_path() / sorbex::test::TestFolderName("sorbex-wave")) {
    fs::create_directories(dir_);
  }
  ~WaveformCaptureTest() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(dir_, ec);
  }

  // Lets the capture thread run to its end on the manual clock.
  void Drive(WaveformCapture& capture, std::int64_t maxMs) {
    // Advances the manual clock while the capture is still in kCapturing, with maxMs as the limit.
    platform_.clock().DriveWorkers(
        [&] { return capture.CurrentState() == WaveformCapture::kCapturing ? 1 : 0; }, maxMs);
  }

  // Binary mode keeps the '\r' of each CRLF ending, so tests can check the "\r" at line ends.
  static std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  platform::TestPlatform platform_;
  fs::path dir_;
};

// An enable of 0 leaves the port untouched. Process then returns 0 and creates no file.
TEST_F(WaveformCaptureTest, RecordingOffDoesNothing) {
  WaveformCapture capture(platform_.clock());
  FakeCapture fake;
  EXPECT_EQ(capture.Start(0, false, 1000, 1, fake.Port()), 0);
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(capture.Process(5, 1000, 1, (dir_ / "w.wav.dat").string()), 0);
  EXPECT_FALSE(fs::exists(dir_ / "w.wav.dat"));
}

// The simulated module (second argument true) needs no port. Two captures append to one file, and
// the header appears only once.
TEST_F(WaveformCaptureTest, SimulatedModuleAppendsSixtyFourLinesPerCapture) {
  WaveformCapture capture(platform_.clock());
  const fs::path file = dir_ / "sim.wav.dat";
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(capture.Start(-1, true, 1000, 1, {}), 0);
    ASSERT_EQ(capture.Process(5, 1000, round + 1, file.string()), 0);
  }
  const auto lines = Lines(file);
  // Two header lines, plus kSimulatedSamples lines for each of the two captures.
  ASSERT_EQ(lines.size(), 2u + 2 * WaveformCapture::kSimulatedSamples);
  EXPECT_EQ(lines[0], "[Data]\r");
  EXPECT_EQ(lines[1], "time,signal(V),calcoil(V),drive,frequency,AC point,bin\r");
  double t0 = 0, s = 0, c = 0, drive = 0, f = 0;
  int point = 0, bin = 0;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "%lf,%lf,%lf,%lf,%lf,%d,%d", &t0, &s, &c, &drive, &f, &point, &bin), 7);
  EXPECT_NEAR(c, 1.8 * s, 1e-12 + 1e-9 * std::fabs(s));
  double t1 = 0;
  ASSERT_EQ(std::sscanf(lines[3].c_str(), "%lf,", &t1), 1);
  // Consecutive samples are 0.015625 s (1/64 s) apart.
  EXPECT_NEAR(t1 - t0, 0.015625, 1e-9);
  EXPECT_EQ(bin, 1);
  // The bin column counts samples from 1, so the last line of the second capture ends in 64.
  EXPECT_EQ(lines.back().substr(lines.back().rfind(',') + 1), "64\r");
}

TEST_F(WaveformCaptureTest, ThreadCollectsTheModulesSamplesUntilTheEnd) {
  WaveformCapture capture(platform_.clock());
  FakeCapture fake;
  fake.samples = 600;  // more than the buffer: the first 512 are kept, the rest read to the end
  ASSERT_EQ(capture.Start(-1, false, 1000, 0.5, fake.Port()), 0);
  // Start writes its setup to the port before the thread runs. The exact writes and their order
  // are pinned here.
  EXPECT_EQ(fake.writes, (std::vector<std::pair<int, int>>{{96, 255}, {97, 500}, {98, 1}, {96, 0}}));
  Drive(capture, 60'000);
  EXPECT_EQ(capture.CurrentState(), WaveformCapture::kReady);
  // Only kMaxSamples are kept, yet pairs reached 600, so the thread kept reading until the end
  // status.
  EXPECT_EQ(capture.SampleCount(), WaveformCapture::kMaxSamples);
  EXPECT_EQ(fake.pairs, 600);
  const fs::path file = dir_ / "live.wav.dat";
  ASSERT_EQ(capture.Process(2, 1000, 1, file.string()), 0);
  EXPECT_EQ(Lines(file).size(), 2u + WaveformCapture::kMaxSamples);
}

TEST_F(WaveformCaptureTest, FailedReadsAreNeverStoredAsSamples) {
  WaveformCapture capture(platform_.clock());
  FakeCapture fake;
  fake.samples = 6;
  fake.failEvery = 3;  // single failures: skipped, not zeros
  ASSERT_EQ(capture.Start(-1, false, 1000, 1, fake.Port()), 0);
  Drive(capture, 60'000);
  ASSERT_EQ(capture.CurrentState(), WaveformCapture::kReady);
  const fs::path file = dir_ / "gaps.wav.dat";
  ASSERT_EQ(capture.Process(2, 1000, 1, file.string()), 0);
  const auto lines = Lines(file);
  // Starts at 2 to skip the "[Data]" line and the column header.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    double t = 0, s = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf,%lf", &t, &s), 2);
    EXPECT_NE(s, 0) << lines[i];
  }
}

// The two ways a capture cannot end: the control parameter never reports 1, or every read fails.
// Both must end in kFailed within a bounded clock time.
TEST_F(WaveformCaptureTest, ACaptureThatCannotEndFailsWithinItsBound) {
  struct Case {
    const char* what;
    bool neverReady, failForever;
  };
  const Case cases[] = {{"never ready", true, false}, {"every read fails", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaveformCapture capture(platform_.clock());
    FakeCapture fake;
    fake.neverReady = c.neverReady;
    fake.failForever = c.failForever;
    ASSERT_EQ(capture.Start(-1, false, 100, 1, fake.Port()), 0);
    const std::int64_t start = platform_.clock().NowMs();
    Drive(capture, 60'000);
    EXPECT_EQ(capture.CurrentState(), WaveformCapture::kFailed);
    // The bound is DeadlineMs for the same arguments, plus kTransferMs when the reads fail. The
    // check below allows 100 ms of slack on top.
    const std::int64_t bound = WaveformCapture::DeadlineMs(100, 100) + (c.failForever ? WaveformCapture::kTransferMs : 0);
    EXPECT_LE(platform_.clock().NowMs() - start, bound + 100);
    // Process on a failed capture returns -1, writes nothing and puts the state back to kIdle.
    EXPECT_EQ(capture.Process(2, 100, 1, (dir_ / "none.wav.dat").string()), -1);
    EXPECT_EQ(capture.CurrentState(), WaveformCapture::kIdle);
  }
}

TEST_F(WaveformCaptureTest, ShutdownJoinsARunningCapture) {
  WaveformCapture capture(platform_.clock());
  FakeCapture fake;
  fake.neverReady = true;
  ASSERT_EQ(capture.Start(-1, false, 1000, 1, fake.Port()), 0);
  // Shutdown must join a thread stuck waiting for readiness and leave kIdle. The second Start on
  // the same object then proves a new thread can begin.
  capture.Shutdown();
  EXPECT_EQ(capture.CurrentState(), WaveformCapture::kIdle);
  // A new capture after the old thread has gone.
  fake.neverReady = false;
  ASSERT_EQ(capture.Start(-1, false, 1000, 1, fake.Port()), 0);
  Drive(capture, 60'000);
  EXPECT_EQ(capture.CurrentState(), WaveformCapture::kReady);
}

}  // namespace
}  // namespace sorbex::runs
