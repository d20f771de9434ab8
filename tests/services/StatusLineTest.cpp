/*
 * Checks how the status line routes each message by its level to the label, the log window, the
 * status log file, the debug window and the error counter. It also covers how worker threads reach
 * the line by posting through the dispatcher, the error counter on its own, and a poster that
 * drops repeats. The fixture's manual clock starts at 12:00:00, so every timestamp below is exact.
 */
#include <gtest/gtest.h>

#include <thread>

#include "HostFixture.h"
#include "services/StatusMessages.h"
#include "services/StatusPoster.h"
#include "host/Version.h"

namespace sorbex::services {
namespace {

class StatusLineTest : public HostFixture {
 protected:
  // The status log file is named inside the test directory so each test can read its lines back
  // with ReadLines.
  StatusLineTest() { logs.statusLog.SetFileName(LogPath()); }
  std::string LogPath() const { return (dir / "SORBEXIILog.txt").string(); }
  services::StatusLine& line() { return logs.statusLine; }
};

// One row per level; the flags give where the second line must show up, and errors is the expected
// counter after both calls.
struct LevelCase {
  const char* name;
  int levelNumber;
  bool deactivated;
  bool label;  // the label shows the text
  services::StatusColour colour;
  bool window;  // a line in the log window
  bool file;    // a line in the status log file
  int errors;
};

class LevelTest : public StatusLineTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, RoutesTheLine) {
  const LevelCase& c = GetParam();
  // The level 2 line sets a red label and writes one window line and one file line as a baseline.
  // The 1500 ms advance then shows as the label timer and as 1.500 in the file.
  line().ShowStatus(2, "before");  // red label, one line everywhere
  platform.clock().Advance(1500);
  if (c.deactivated) platform.activation().SetState(platform::Activation::kDeactivated);
  line().ShowStatus(c.levelNumber, "the text");

  const services::StatusLabel& label = line().Label();
  // Colour and timer follow the second call whenever it reaches the label or the file, as with -2.
  // Otherwise the label keeps the baseline's Error colour and zero timer.
  if (c.label || c.file) {
    EXPECT_EQ(label.colour, c.colour);
    EXPECT_EQ(label.statusTimerMs, 1500);
  } else {
    EXPECT_EQ(label.colour, services::StatusColour::Error);
    EXPECT_EQ(label.statusTimerMs, 0);
  }
  EXPECT_EQ(label.text, c.label ? "the text" : "before");
  const auto window = logs.statusLog.Window().Lines();
  EXPECT_EQ(window.size(), c.window ? 2u : 1u);
  if (c.window) {
    // Window lines carry two spaces and no elapsed time; file lines carry elapsed seconds to three
    // decimals.
    EXPECT_EQ(window.back(), "2026-01-01 12:00:01  the text");
  }
  const auto file = ReadLines(LogPath());
  ASSERT_EQ(file.size(), c.file ? 2u : 1u);
  EXPECT_EQ(file.front(), "2026-01-01 12:00:00 0.000 before");
  if (c.file) {
    EXPECT_EQ(file.back(), "2026-01-01 12:00:01 1.500 the text");
  }
  EXPECT_EQ(logs.errors.Count(), c.errors);
  EXPECT_EQ(logs.errors.Visible(), c.errors > 0);
}

// Levels beyond 99 are counted as errors and then act as their last two digits: 101 as a warning,
// 202 as an error, -101 as -1. After deactivation a level 0 line goes nowhere, while -99 still
// goes everywhere.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelTest,
    ::testing::Values(LevelCase{"Information", 0, false, true, services::StatusColour::Normal, true, true, 0},
                      LevelCase{"Warning", 1, false, true, services::StatusColour::Warning, true, true, 0},
                      LevelCase{"Error", 2, false, true, services::StatusColour::Error, true, true, 0},
                      LevelCase{"Level3IsAnError", 3, false, true, services::StatusColour::Error, true, true, 0},
                      LevelCase{"MinusOneShownNotInWindow", -1, false, true, services::StatusColour::Normal, false, true, 0},
                      LevelCase{"MinusTwoFileOnly", -2, false, false, services::StatusColour::Normal, false, true, 0},
                      LevelCase{"CountedWarning", 101, false, true, services::StatusColour::Warning, true, true, 1},
                      LevelCase{"CountedError", 202, false, true, services::StatusColour::Error, true, true, 1},
                      LevelCase{"CountedNote", -101, false, true, services::StatusColour::Normal, false, true, 1},
                      LevelCase{"MinusNinetyNineIsInformation", -99, false, true, services::StatusColour::Normal, true, true, 0},
                      LevelCase{"NothingAfterDeactivation", 0, true, false, services::StatusColour::Normal, false, false, 0},
                      LevelCase{"MinusNinetyNineAfterDeactivation", -99, true, true, services::StatusColour::Normal, true, true,
                                0}),
    [](const auto& p) { return std::string(p.param.name); });

// After a warning, 10 ms and a -2 line, the text stays "warn" but the colour returns to Normal and
// the timer reads 10.
TEST_F(StatusLineTest, MinusTwoRestartsTheTimerAndResetsTheColours) {
  // Only the label text is kept from the status line; the level still sets the colours.
  line().ShowStatus(1, "warn");
  platform.clock().Advance(10);
  line().ShowStatus(-2, "quiet");
  EXPECT_EQ(line().Label().text, "warn");
  EXPECT_EQ(line().Label().colour, services::StatusColour::Normal);
  EXPECT_EQ(line().Label().statusTimerMs, 10);
}

TEST_F(StatusLineTest, TheLogWindowKeepsAtMost300Lines) {
  for (int i = 1; i <= 301; ++i) line().ShowStatus(0, "line " + std::to_string(i));
  const auto window = logs.statusLog.Window().Lines();
  ASSERT_EQ(window.size(), 201u);
  EXPECT_EQ(window.front(), "2026-01-01 12:00:00  line 101");
  EXPECT_EQ(window.back(), "2026-01-01 12:00:00  line 301");
  EXPECT_EQ(ReadLines(LogPath()).size(), 301u);
  EXPECT_EQ(logs.statusLog.Window().Caption(), "SORBEX II Log");
}

TEST_F(StatusLineTest, StatusLinesReachTheDebugWindowButNoDebugFileWhileTheDebugLogIsOff) {
  // With folders named but the debug log off, the line reaches the debug window in file format,
  // and nothing waits in the trace or is written to a debug file.
  logs.NameFilesAndRotate(services::BuildFolders(dir.string() + "/", names));
  line().ShowStatus(0, "hello");
  EXPECT_EQ(logs.debugWindow.Lines(), std::vector<std::string>{"2026-01-01 12:00:00 0.000 hello"});
  EXPECT_TRUE(logs.trace.Pending().empty());
  EXPECT_FALSE(fs::exists(logs.DebugLogFile()));
}

TEST_F(StatusLineTest, WithoutAFileNameLinesReachOnlyTheWindows) {
  // An empty file name still updates the label and the status window.
  logs.statusLog.SetFileName("");
  line().ShowStatus(0, "a");
  EXPECT_EQ(line().Label().text, "a");
  EXPECT_EQ(logs.statusLog.Window().LineCount(), 1u);
  EXPECT_TRUE(logs.debugWindow.Lines().empty());  // the trace line goes with the file line
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(StatusLineTest, AfterCloseNothingIsReopened) {
  line().ShowStatus(0, "a");
  // Once closed, a later line must not recreate the removed file, even at level -99, which
  // otherwise reaches every target.
  logs.Close();
  fs::remove(LogPath());
  line().ShowStatus(-99, "b");
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(StatusLineTest, WorkerThreadsPostTheirLines) {
  // From a worker, both Report and PostStatus are queued. The label stays empty after join until
  // ProcessPending runs, and then both lines reach the window. The level 102 post becomes a red,
  // counted line stamped hh:mm:ss.
  std::thread worker([this] {
    line().Report(1, "from a worker");
    EXPECT_TRUE(services::PostStatus(platform.dispatcher(), line().Window(), 102, "posted"));
  });
  worker.join();
  EXPECT_EQ(line().Label().text, "");
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(line().Label().text, "posted");
  EXPECT_EQ(line().Label().colour, services::StatusColour::Error);
  EXPECT_EQ(logs.statusLog.Window().LineCount(), 2u);
  EXPECT_EQ(logs.errors.Lines(), std::vector<std::string>{"12:00:00 posted"});
  // On the user-interface thread a report is shown at once.
  line().Report(0, "direct");
  EXPECT_EQ(line().Label().text, "direct");
}

TEST_F(StatusLineTest, APostToAClosedStatusLineIsDropped) {
  // The other logs own their window and are destroyed at the end of the block. A later post to
  // that handle is refused, and processing the queue must not deliver the earlier one.
  platform::WindowHandle window = 0;
  {
    services::OptionLogs other(names, platform.activation(), platform.dispatcher());
    window = other.statusLine.Window();
    EXPECT_TRUE(services::PostStatus(platform.dispatcher(), window, 0, "queued"));
  }
  EXPECT_FALSE(services::PostStatus(platform.dispatcher(), window, 0, "late"));
  platform.dispatcher().ProcessPending();  // the queued one went with its window
}

// The sign is kept with the last two digits; -2147483648 gives -48.
TEST(StatusLevelTest, MagnitudeModuloHundredWithItsSign) {
  EXPECT_EQ(services::StatusLine::Level(101), 1);
  EXPECT_EQ(services::StatusLine::Level(-101), -1);
  EXPECT_EQ(services::StatusLine::Level(-2), -2);
  EXPECT_EQ(services::StatusLine::Level(200), 0);
  EXPECT_EQ(services::StatusLine::Level(-99), -99);
  EXPECT_EQ(services::StatusLine::Level(INT32_MIN), -48);
}

class ErrorCountTest : public HostFixture {};

// The counter text ends in a space. An empty message is not counted and does not make the counter
// visible. The 61000 ms advance turns 12:00:00 into 12:01:01, and ResetCount clears both the count
// and the lines.
TEST_F(ErrorCountTest, CountsAndListsSeriousLines) {
  services::ErrorCountModel& errors = logs.errors;
  EXPECT_EQ(errors.CounterText(), "0 ");
  errors.AddError("");
  EXPECT_EQ(errors.CounterText(), "0 ");
  EXPECT_FALSE(errors.Visible());
  errors.AddError("first");
  platform.clock().Advance(61'000);
  errors.AddError("second");
  EXPECT_EQ(errors.CounterText(), "2 ");
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"12:00:00 first", "12:01:01 second"}));
  EXPECT_TRUE(errors.Visible());
  errors.ResetCount();
  EXPECT_EQ(errors.CounterText(), "0 ");
  EXPECT_TRUE(errors.Lines().empty());
}

}  // namespace
}  // namespace sorbex::services

namespace sorbex::services {
namespace {

class StatusPosterTest : public HostFixture {};

// A text equal to the last posted one is dropped until 1000 ms after that post. Traced: a at 0
// posts, a at 999 drops, a at 1000 posts, b at 1010 posts, a at 1020 posts since b came between, a
// at 1520 and 2009 drop, and a at 2020 posts. That gives five window lines ending in "a".
TEST_F(StatusPosterTest, DropsARepeatWithinASecond) {
  services::StatusPoster poster(platform.dispatcher(), logs.statusLine.Window());
  struct Step {
    std::int64_t advanceMs;
    const char* text;
    bool posted;
  };
  const Step steps[] = {{0, "a", true},   {999, "a", false}, {1, "a", true},   {10, "b", true},
                        {10, "a", true},  {500, "a", false}, {489, "a", false}, {11, "a", true}};
  for (const Step& s : steps) {
    platform.clock().Advance(s.advanceMs);
    EXPECT_EQ(poster.Post(1, s.text), s.posted) << s.text << " at " << platform::MsClock();
  }
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(logs.statusLog.Window().LineCount(), 5u);
  EXPECT_EQ(logs.statusLine.Label().text, "a");
}

}  // namespace
}  // namespace sorbex::services
