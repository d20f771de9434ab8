/*
 * Checks OptionLogs on the fixture's platform. It covers status log rotation past kStatusLogLimit,
 * including while another process holds the file lock, the opening lines and the status line's
 * single failure report. It also covers TTraceList's switch filtering, pending lines, debug window
 * and writes from many threads. Work queued on the dispatcher reaches the status line only when
 * ProcessPending runs. Every log line starts with the fixed clock's timestamp and the bus time in
 * seconds.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "HostFixture.h"
#include "services/StatusMessages.h"
#include "platform/FileLock.h"

namespace sorbex::services {
namespace {

class LogsTest : public HostFixture {
 protected:
  services::OptionFolders folders = services::BuildFolders(dir.string() + "/", names);
  // The LogFiles folder must exist for the logs to be written; the missing-folder test removes it
  // again.
  LogsTest() { fs::create_directories(folders.logFiles); }
};

struct RotationCase {
  std::uintmax_t size;
  bool rotated;
};

class StatusRotationTest : public LogsTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(StatusRotationTest, MovesALogLargerThan5MegabytesAsideAtInstallation) {
  Write(folders.statusLog, "");
  // The log is set to the exact size so the limit is tested at its edge.
  fs::resize_file(folders.statusLog, GetParam().size);
  const bool rotated = logs.NameFilesAndRotate(folders);
  EXPECT_EQ(rotated, GetParam().rotated);
  EXPECT_EQ(fs::exists(folders.statusLog + ".bak"), GetParam().rotated);
  logs.WriteOpeningLines(rotated, "Version 1.0.0", folders.libraryPath);

  std::vector<std::string> expected = {" 2026-01-01 12:00:00", std::string(50, '-')};
  if (GetParam().rotated) {
    expected.push_back("SORBEX II log file exceeds 5MB, records moved to .bak, starting new log file.");
  }
  expected.push_back("SORBEX II Initializing 2026-01-01 12:00:00");
  expected.push_back("SORBEX II Version 1.0.0");
  expected.push_back("SORBEX II Path " + folders.libraryPath);
  std::string text;
  // Each expected line gets the prefix the log writes: the fixed timestamp and bus time 0.000.
  for (const auto& line : expected) text += "2026-01-01 12:00:00 0.000 " + line + "\n";
  const std::string content = Read(folders.statusLog);
  if (GetParam().rotated) {
    EXPECT_EQ(content, text);
    EXPECT_EQ(fs::file_size(folders.statusLog + ".bak"), GetParam().size);
  } else {
    // Appended to the old content.
    EXPECT_EQ(content.size(), GetParam().size + text.size());
    EXPECT_TRUE(content.ends_with(text));
  }
}

// 5'242'880 bytes is 5 × 1024 × 1024. A log of exactly that size stays, and one byte more is moved
// to ".bak".
INSTANTIATE_TEST_SUITE_P(Sizes, StatusRotationTest,
                         ::testing::Values(RotationCase{5'242'880, false}, RotationCase{5'242'881, true}));

// A folder in the way of ".bak" stops the rotation, but nothing is lost: the log keeps growing.
TEST_F(LogsTest, AFailedRotationSaysTheLogKeepsGrowing) {
  Write(folders.statusLog, "old\n");
  fs::resize_file(folders.statusLog, services::kStatusLogLimit + 1);
  // A non-empty folder at the ".bak" path keeps the move from replacing it.
  fs::create_directories(folders.statusLog + ".bak/inside");
  EXPECT_FALSE(logs.NameFilesAndRotate(folders));
  logs.statusLine.ShowStatus(0, "still written");
  platform.dispatcher().ProcessPending();
  // Only the start of the label is compared; the text from "(" on is not checked.
  EXPECT_EQ(logs.statusLine.Label().text.rfind("Unable to move the log file " + folders.statusLog + " to .bak (", 0), 0u)
      << logs.statusLine.Label().text;
  EXPECT_FALSE(logs.failure.Reported());
  // Appended after the old records, which are all still there.
  EXPECT_NE(Read(folders.statusLog).find(" still written\n", services::kStatusLogLimit + 1), std::string::npos);
}

// A second install rotating while the first one does must find the log already emptied, not copy
// the emptied log over the first one's ".bak".
TEST_F(LogsTest, RotationWaitsForAnotherProcessRotatingTheSameLog) {
  const std::string log = folders.statusLog;
  const std::string old(services::kStatusLogLimit + 1, 'x');
  Write(log, old);
  int ready[2];
  // The pipe tells the parent that the child holds the lock, so RotateLogFile runs only while the
  // other process is rotating.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const platform::FileLock lock(log);
    const char c = 1;
    const bool told = ::write(ready[1], &c, 1) == 1;
    ::usleep(300'000);  // the other install is slow to copy
    std::error_code ec;
    // _exit ends the child without running the fixture's destructor, which would remove the folder
    // the parent still uses. Its code reports whether the signal, the copy and the truncation all
    // worked.
    fs::copy_file(log, log + ".bak", fs::copy_options::overwrite_existing, ec);
    ::_exit(told && !ec && ::truncate(log.c_str(), 0) == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  services::LogWriteFailure failure;
  // RotateLogFile has to wait for the lock and then find the log emptied. It returns false and
  // leaves the child's ".bak" at the full old size.
  EXPECT_FALSE(services::RotateLogFile(log, services::kStatusLogLimit, failure));
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(fs::file_size(log + ".bak"), old.size());
  EXPECT_EQ(fs::file_size(log), 0u);
}

TEST_F(LogsTest, AMissingLogIsCreatedAndNotRotated) {
  EXPECT_FALSE(logs.NameFilesAndRotate(folders));
  logs.statusLine.ShowStatus(0, "x");
  // The first status line creates the log, which then holds one line and was not rotated.
  EXPECT_EQ(ReadLines(folders.statusLog).size(), 1u);
}

class TraceTest : public LogsTest {
 protected:
  services::TTraceList& trace = logs.trace;
  // Files are named first so DebugLogFile is known; then the debug log is opened, switched on and
  // given its switches.
  void DebugOn(std::uint32_t switches) {
    logs.NameFilesAndRotate(folders);
    trace.OpenDebugLog(logs.DebugLogFile());
    trace.SetDebugLogOn(true);
    trace.SetSwitches(switches);
  }
};

TEST_F(TraceTest, SwitchesOffLeaveNoLineAnywhere) {
  DebugOn(0);
  trace.Add(services::kTraceMotor, "motor", true);
  trace.Add(services::kTraceSequence, "queued", false);
  trace.Update();
  EXPECT_TRUE(logs.debugWindow.Lines().empty());
  EXPECT_TRUE(trace.Pending().empty());
  // Even a line flagged to be written leaves nothing when its switch is off.
  EXPECT_EQ(fs::file_size(logs.DebugLogFile()), 0u);
}

TEST_F(TraceTest, LinesWaitUntilWrittenAndCarryDateAndBusTime) {
  DebugOn(services::kTraceOven | services::kTraceAcSteps);
  // 2250 ms on the clock gives bus time 2.250 and a timestamp two seconds later.
  platform.clock().Advance(2250);
  trace.Add(services::kTraceOven, "first", false);
  trace.Add(services::kTraceGpib, "not switched on", true);
  // The kTraceGpib line is dropped because its switch is off. "first" waits unwritten for a line
  // flagged to be written.
  EXPECT_EQ(trace.Pending().size(), 1u);
  EXPECT_EQ(fs::file_size(logs.DebugLogFile()), 0u);
  // One switched-on bit in the mask is enough, and writing "second" also writes "first" before it.
  trace.Add(services::kTraceAcSteps | services::kTraceGpib, "second", true);
  EXPECT_TRUE(trace.Pending().empty());
  EXPECT_EQ(ReadLines(logs.DebugLogFile()), (std::vector<std::string>{"2026-01-01 12:00:02 2.250 first",
                                                                       "2026-01-01 12:00:02 2.250 second"}));
}

TEST_F(TraceTest, TheDebugWindowKeepsTheLast26Lines) {
  for (int i = 1; i <= 30; ++i) trace.Add("line " + std::to_string(i), false);
  const auto lines = logs.debugWindow.Lines();
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines.front(), "2026-01-01 12:00:00 0.000 line 5");
  EXPECT_EQ(logs.debugWindow.Caption(), "SORBEX II debug log");
}

TEST_F(TraceTest, PostedTraceLinesAreAddedOnTheUserInterfaceThread) {
  DebugOn(0);
  std::thread worker([this] {
    // From a worker thread the lines are only posted; the window and the file change when the
    // test's thread processes the dispatcher.
    EXPECT_TRUE(services::PostTraceLine(platform.dispatcher(), trace.Window(), "queued only", false));
    EXPECT_TRUE(services::PostTraceLine(platform.dispatcher(), trace.Window(), "written", true));
  });
  worker.join();
  EXPECT_TRUE(logs.debugWindow.Lines().empty());
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(logs.debugWindow.Lines().size(), 2u);
  EXPECT_EQ(ReadLines(logs.DebugLogFile()).size(), 2u);
}

TEST_F(TraceTest, LinesFromManyThreadsAreWrittenWhole) {
  DebugOn(services::kTraceHysteresis);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      // 4 threads × 200 lines give 800, and every third line is flagged to be written. The final
      // Update writes the rest.
      for (int i = 0; i < 200; ++i) trace.Add(services::kTraceHysteresis, "thread " + std::to_string(t) + " line " + std::to_string(i), i % 3 == 0);
    });
  }
  for (auto& thread : threads) thread.join();
  trace.Update();
  const auto lines = ReadLines(logs.DebugLogFile());
  ASSERT_EQ(lines.size(), 800u);
  std::set<std::string> seen;
  const std::string prefix = "2026-01-01 12:00:00 0.000 thread ";
  for (const auto& l : lines) {
    EXPECT_TRUE(l.starts_with(prefix)) << l;
    seen.insert(l.substr(prefix.size()));
  }
  EXPECT_EQ(seen.size(), 800u);  // each line whole and once
  EXPECT_TRUE(seen.contains("3 line 199"));
}

TEST_F(LogsTest, AFailedStatusLogWriteLosesTheLineAndIsReportedOnce) {
  // Writing to /dev/full fails, so each status line is lost from the file.
  logs.statusLog.SetFileName("/dev/full");
  logs.statusLine.ShowStatus(0, "first");
  logs.statusLine.ShowStatus(0, "second");
  EXPECT_EQ(logs.statusLine.Label().text, "second");
  platform.dispatcher().ProcessPending();
  // Both lost lines lead to one report, in the Warning colour. The window then holds three texts
  // plus that report, four lines in all.
  EXPECT_EQ(logs.statusLine.Label().text, services::LogWriteFailure::Text("/dev/full"));
  EXPECT_EQ(logs.statusLine.Label().colour, services::StatusColour::Warning);
  logs.statusLine.ShowStatus(0, "third");
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(logs.statusLine.Label().text, "third");
  EXPECT_EQ(logs.statusLog.Window().LineCount(), 4u);
}

TEST_F(LogsTest, AMissingLogFolderIsReportedOnce) {
  fs::remove_all(folders.logFiles);
  EXPECT_FALSE(logs.NameFilesAndRotate(folders));
  logs.statusLine.ShowStatus(0, "a");
  logs.statusLine.ShowStatus(0, "b");
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(logs.statusLine.Label().text, services::LogWriteFailure::Text(folders.statusLog));
  EXPECT_EQ(logs.statusLog.Window().LineCount(), 3u);
  // The second call finds nothing to process, so the lost "b" queued no second report.
  EXPECT_EQ(platform.dispatcher().ProcessPending(), 0u);
}

TEST_F(LogsTest, AFailedDebugLogWriteFromAWorkerIsReportedOnTheStatusLine) {
  logs.trace.OpenDebugLog("/dev/full");
  logs.trace.SetDebugLogOn(true);
  logs.trace.SetSwitches(services::kTraceMotor);
  std::thread worker([this] {
    logs.trace.Add(services::kTraceMotor, "lost", true);
    logs.trace.Add(services::kTraceMotor, "lost too", true);
  });
  worker.join();
  // Lost lines are dropped rather than kept pending, and the worker's failure reaches the status
  // line through the dispatcher.
  EXPECT_TRUE(logs.trace.Pending().empty());
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(logs.statusLine.Label().text, services::LogWriteFailure::Text("/dev/full"));
}

}  // namespace
}  // namespace sorbex::services
