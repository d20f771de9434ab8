// Rows from several threads, and rows cut off by a killed process.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "DatafileFixture.h"
#include "datafile/CsvText.h"
#include "platform/TextCodec.h"

// POSIX declares environ without a header; it is copied here to build the spawned child's
// environment.
extern char** environ;

namespace sorbex::datafile::test {
namespace {

// Four threads times 2500 rows give 10000 data rows in the file.
constexpr int kThreads = 4;
constexpr int kRowsPerThread = 2500;

// The row text depends only on thread and i, so the expected set can be built in advance. The
// thread number goes into the comment and i into the first mapped field, which keeps every row
// distinct.
std::string ThreadRow(int thread, int i) {
  auto m = DcPoint(i);
  m.fMeasureResults.fComment = "thread " + std::to_string(thread);
  m.fMappedFields[0] = std::to_string(i);
  RowContext context;
  return DatafileRow(m, context);
}

class ConcurrencyTest : public DatafileFixture {};

// Every line after the 34 header lines must equal exactly one expected row, and each expected row
// must appear. A row torn by interleaved writes would match none of them.
TEST_F(ConcurrencyTest, FourThreadsDuringTheTitleRewriteLeaveEveryRowWhole) {
  WriteText(Path("m.qmap"), "CHANNEL1=5,$6001,1,FLT,Coil T\r\n");
  maps_.SetFile(kInteractiveMap, Path("m.qmap"));
  ASSERT_EQ(maps_.LoadDataMap(kInteractiveMap, {}), 0);
  ASSERT_EQ(service_.CreateDatafile("busy.dat", "Busy", TestSample()), 0);

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRowsPerThread; ++i) expected.insert(ThreadRow(t, i));
  }
  std::atomic<int> failures{0};
  // All threads wait on go so that the appends start together and overlap as much as possible.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRowsPerThread; ++i) {
        std::string message;
        if (service_.AppendToDatafile(kInteractiveMap, "", ThreadRow(t, i), message) != 0) ++failures;
      }
    });
  }
  // Readers of the current file and of the maps run alongside.
  std::thread reader([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
      (void)service_.CurrentDatafile();
      (void)maps_.ChannelNames(kInteractiveMap);
    }
  });
  go.store(true);
  for (auto& th : threads) th.join();
  reader.join();
  EXPECT_EQ(failures.load(), 0);

  const std::string content = ReadText(Path("busy.dat"));
  ASSERT_TRUE(content.ends_with("\r\n"));
  const auto lines = SplitLines(content);
  // Indices 0 to 33 are the header, and index 33 is the column title row. The test expects that
  // row to carry the map's channel description.
  ASSERT_EQ(lines.size(), 34u + kThreads * kRowsPerThread);
  EXPECT_NE(lines[33].find(",Coil T,QMap 02,"), std::string::npos);
  std::set<std::string> seen;
  for (std::size_t i = 34; i < lines.size(); ++i) {
    EXPECT_EQ(expected.count(lines[i]), 1u) << "torn row at line " << i + 1;
    seen.insert(lines[i]);
  }
  EXPECT_EQ(seen.size(), expected.size());
}

// A loader alternates between a two-channel file and a one-channel file. With an empty reader and
// true, each enabled channel comes back as its own number. So a read must show all of one file, or
// none, never channels from both.
TEST_F(ConcurrencyTest, MapReloadsWhileRowsReadTheMapLeaveConsistentSnapshots) {
  WriteText(Path("a.qmap"), "CHANNEL1=5,$6001,1,FLT,A\r\nCHANNEL2=5,$6002,1,FLT,A\r\n");
  WriteText(Path("b.qmap"), "CHANNEL3=5,$6003,1,FLT,B\r\n");
  maps_.SetFileAndFlags(kSequenceMap, Path("a.qmap"), 0xFFFF);
  ASSERT_EQ(maps_.LoadDataMap(kSequenceMap, {}), 0);
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (int i = 0; i < 200; ++i) {
      maps_.SetFile(kSequenceMap, Path(i % 2 == 0 ? "b.qmap" : "a.qmap"));
      maps_.LoadDataMap(kSequenceMap, {});
    }
    stop.store(true);
  });
  int reads = 0;
  // The loop reads at least once even if the loader has already finished.
  while (!stop.load() || reads == 0) {
    std::array<std::string, kQMapChannels> texts;
    maps_.ReadMappedData(kSequenceMap, texts, {}, true);
    // Either file's channels, never a mixture.
    const bool a = texts[0] == "1" && texts[1] == "2" && texts[2].empty();
    const bool b = texts[0].empty() && texts[1].empty() && texts[2] == "3";
    const bool none = texts[0].empty() && texts[1].empty() && texts[2].empty();
    EXPECT_TRUE(a || b || none);
    ++reads;
  }
  loader.join();
}

// ---- a writer killed mid-row ----

constexpr const char* kChildVariable = "SORBEX_APPEND_CHILD";

// This test is skipped unless the parent sets the variable. The child appends numbered rows from 1
// onwards until an append fails or the parent kills it.
TEST(DurabilityChild, AppendsUntilKilled) {
  const char* path = std::getenv(kChildVariable);
  if (path == nullptr) GTEST_SKIP() << "runs only as the child of the durability test";
  DataMaps maps;
  DataFileService service(maps);
  service.SelectDatafile(path);
  for (int i = 1; i < 5'000'000; ++i) {
    std::string message;
    if (service.AppendToDatafile(kInteractiveMap, "", ThreadRow(0, i), message) != 0) break;
  }
}

// Counts CRLF terminators, header lines included. Each search resumes after the two bytes just
// found.
std::size_t CountRows(const std::string& path) {
  const std::string content = ReadText(path);
  std::size_t n = 0;
  for (std::size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at + 2)) ++n;
  return n;
}

// The test runs its own executable as a child, filtered to the child test, with the variable
// naming the file. It kills the child mid-stream and checks that every complete row survived.
TEST_F(ConcurrencyTest, AWriterKilledWhileAppendingLeavesEveryCompleteRowParseable) {
  ASSERT_EQ(service_.CreateDatafile("killed.dat", "Killed", TestSample()), 0);
  const std::string path = Path("killed.dat");
  const std::string filter = "--gtest_filter=DurabilityChild.AppendsUntilKilled";
  const std::string variable = std::string(kChildVariable) + "=" + path;
  std::vector<char*> env;
  // posix_spawn takes a null-terminated array: first the parent's entries, then the child
  // variable, then nullptr.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);

  // Let the child write a good number of rows (bounded wait: it is progress, not timing, that counts).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The test waits until 500 data rows follow the 34 header lines, for at most 60 seconds.
  while (CountRows(path) < 34 + 500 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string content = ReadText(path);
  // Cutting after the last CRLF drops any partial row the kill left behind.
  const std::size_t lastEnd = content.rfind("\r\n");
  ASSERT_NE(lastEnd, std::string::npos);
  const auto lines = SplitLines(content.substr(0, lastEnd + 2));
  ASSERT_GE(lines.size(), 34u + 500);
  // 68 commas in the title row means 69 columns.
  EXPECT_EQ(std::count(lines[33].begin(), lines[33].end(), ','), 68);
  // Every complete row is whole and in order: nothing before the last row is lost.
  for (std::size_t i = 34; i < lines.size(); ++i) {
    const int number = static_cast<int>(i - 33);
    ASSERT_EQ(lines[i], ThreadRow(0, number)) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace sorbex::datafile::test
