/*
 * Tests FileSettingsStore, which keeps machine and user values in two text files. Each file has
 * bracketed key sections and quoted names with dword, quoted-text or expand values. A value
 * written by one store object must read back through a fresh one, with key and name lookups that
 * ignore case. A file with a line that does not parse keeps its readable values, and the store
 * refuses to rewrite it until it is mended. Writes merge with what other objects or processes
 * wrote, and a FIFO or a folder at the file's path is reported, not read. Each test uses a folder
 * named after the process id, removed before and after the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MemorySettingsStore.h"

namespace sorbex::platform {
namespace {

namespace fs = std::filesystem;

class FileStoreTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test runs in separate processes apart, and SetUp removes
  // anything left by an earlier run.
  fs::path dir = fs::temp_directory_path() / ("sorbex-store-" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string Machine() const { return (dir / "machine.store").string(); }
  // The user file sits in a subfolder that does not exist at first, so the first user write must
  // create it.
  std::string User() const { return (dir / "sub" / "user.store").string(); }
  void Put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(FileStoreTest, TellsIntegersFromTextAndKeepsThemAcrossLoads) {
  {
    // This store is destroyed before the next one loads, so the reads below can only come from the
    // files.
    FileSettingsStore store(Machine(), User());
    ASSERT_TRUE(store.Write(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Simulation", StoredValue::Integer(30)));
    // The text holds a backslash, quotes and a newline, all of which must survive escaping.
    ASSERT_TRUE(store.Write(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base", StoredValue::String("C:\\a \"b\"\nc")));
    ASSERT_TRUE(store.Write(Hive::User, "Software\\Sorbex", "Dir", StoredValue::Expandable("%HOME%/x")));
  }
  FileSettingsStore store(Machine(), User());
  // The key and name differ in case from what was written, yet the value is found.
  const auto sim = store.Read(Hive::Machine, "software\\sorbex\\OPTION", "SIMULATION");
  ASSERT_TRUE(sim.has_value());
  EXPECT_EQ(sim->type, StoredValue::Type::Integer32);
  EXPECT_EQ(sim->integer, 30u);
  const auto base = store.Read(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(base->type, StoredValue::Type::Text);
  EXPECT_EQ(base->text, "C:\\a \"b\"\nc");
  const auto user = store.Read(Hive::User, "Software\\Sorbex", "Dir");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->type, StoredValue::Type::ExpandableText);
  // The hives are separate: a machine value is not visible in the user hive.
  EXPECT_FALSE(store.Read(Hive::User, "SOFTWARE\\Sorbex\\Option", "Simulation").has_value());
  // Two names, Simulation and Base, under a key spelled in yet another case.
  EXPECT_EQ(store.ValueNames(Hive::Machine, "SOFTWARE\\SORBEX\\OPTION").size(), 2u);
  EXPECT_TRUE(store.Remove(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base"));
  // A new store rereads the file, so this shows the removal reached disk.
  EXPECT_FALSE(FileSettingsStore(Machine(), User()).Read(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base"));
}

TEST_F(FileStoreTest, ReadsTheDocumentedFileFormat) {
  fs::create_directories(dir);
  // The dword is hexadecimal, so 0000001e is 30, and doubled backslashes inside quoted text read
  // back as one.
  std::ofstream(Machine()) << "; comment\n[SOFTWARE\\Sorbex]\n\"Count\"=dword:0000001e\n\"Name\"=\"abc\"\n"
                              "\"Path\"=expand:\"%SORBEX_TEST_ROOT%\\\\x\"\n";
  FileSettingsStore store(Machine(), User());
  EXPECT_EQ(store.Read(Hive::Machine, "SOFTWARE\\Sorbex", "Count"), StoredValue::Integer(30));
  EXPECT_EQ(store.Read(Hive::Machine, "SOFTWARE\\Sorbex", "Name"), StoredValue::String("abc"));
  ::setenv("SORBEX_TEST_ROOT", "/opt/s", 1);
  // The expand value is stored as written; only ExpandEnvironment replaces the variable.
  EXPECT_EQ(ExpandEnvironment(store.Read(Hive::Machine, "SOFTWARE\\Sorbex", "Path")->text), "/opt/s\\x");
  // An undefined variable and a lone % are left as written.
  EXPECT_EQ(ExpandEnvironment("%NO_SUCH_VARIABLE_X%/a%"), "%NO_SUCH_VARIABLE_X%/a%");
}

TEST_F(FileStoreTest, BadLinesAreCountedAndAFailedWriteKeepsMemoryUnchanged) {
  EXPECT_EQ(FileSettingsStore::Parse("[K]\n\"a\"=dword:xyz\n").badLines, std::vector<std::size_t>{2});
  EXPECT_EQ(FileSettingsStore::Parse("\"a\"=\"no key\"\n").badLines, std::vector<std::size_t>{1});
  // A store whose file cannot be written refuses the value rather than pretending.
  FileSettingsStore store("/proc/sorbex-no-such/machine.store", User());
  EXPECT_FALSE(store.Write(Hive::Machine, "K", "V", StoredValue::Integer(1)));
  // The refused value is not kept in memory either.
  EXPECT_FALSE(store.Read(Hive::Machine, "K", "V").has_value());
}

struct HandWrittenCase {
  const char* name;
  const char* text;
  int badLine;  // 0: the whole file reads
};

class HandWrittenStoreTest : public FileStoreTest, public ::testing::WithParamInterface<HandWrittenCase> {};

// A store edited by hand keeps every value it had: a line that does not parse is reported and the
// file is never written over until it is mended.
TEST_P(HandWrittenStoreTest, ReadsWhatItCanAndNeverWritesOverTheRest) {
  const std::string before = std::string("[K]\n\"Kept\"=dword:00000007\n") + GetParam().text + "\n\"Last\"=\"z\"\n";
  Put(Machine(), before);
  FileSettingsStore store(Machine(), User());
  EXPECT_EQ(store.Read(Hive::Machine, "K", "Kept"), StoredValue::Integer(7));
  EXPECT_EQ(store.Read(Hive::Machine, "K", "Last"), StoredValue::String("z"));
  const bool written = store.Write(Hive::Machine, "K", "New", StoredValue::Integer(1));
  const auto problems = store.TakeProblems();
  if (GetParam().badLine == 0) {
    EXPECT_TRUE(written);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(FileSettingsStore(Machine(), User()).Read(Hive::Machine, "K", "Last"), StoredValue::String("z"));
    return;
  }
  EXPECT_FALSE(written);
  // The file is left byte for byte as it was.
  EXPECT_EQ(Get(Machine()), before);
  ASSERT_EQ(problems.size(), 1u);  // once, though both the load and the write met it
  EXPECT_NE(problems[0].find(Machine()), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("line " + std::to_string(GetParam().badLine)), std::string::npos) << problems[0];
  // The second refusal adds no new problem, because the bad line is reported only once.
  EXPECT_FALSE(store.Write(Hive::Machine, "K", "New", StoredValue::Integer(2)));
  EXPECT_TRUE(store.TakeProblems().empty());
  // Once mended, writes go through again.
  Put(Machine(), "[K]\n\"Kept\"=dword:00000007\n");
  // After the file is replaced with valid text, writes succeed again, and the mended file's Kept
  // survives them.
  EXPECT_TRUE(store.Write(Hive::Machine, "K", "New", StoredValue::Integer(3)));
  EXPECT_EQ(FileSettingsStore(Machine(), User()).Read(Hive::Machine, "K", "Kept"), StoredValue::Integer(7));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HandWrittenStoreTest,
    ::testing::Values(HandWrittenCase{"BlanksAroundEquals", "\"Mid\" = \"a\"", 0},
                      HandWrittenCase{"HashComment", "# a note", 3},
                      HandWrittenCase{"UnescapedBackslash", "\"Dir\"=\"C:\\Lab\"", 3},
                      HandWrittenCase{"UnquotedLine", "Dir=C:/Lab", 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileStoreTest, AByteOrderMarkDoesNotCostTheFirstLine) {
  // The leading byte order mark is skipped, so [K] still opens a section; a tab and a blank around
  // = and a CRLF ending are accepted too.
  const auto parsed = FileSettingsStore::Parse("\xEF\xBB\xBF[K]\n\"a\" =\t\"b\"\r\n");
  EXPECT_TRUE(parsed.badLines.empty());
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0].key, "K");
  EXPECT_EQ(parsed.entries[0].value, StoredValue::String("b"));
}

// Two processes on one store each change only their own values.
TEST_F(FileStoreTest, AWriteKeepsWhatAnotherStoreWroteMeanwhile) {
  FileSettingsStore first(Machine(), User());
  FileSettingsStore second(Machine(), User());
  ASSERT_TRUE(first.Write(Hive::Machine, "K", "A", StoredValue::Integer(1)));
  ASSERT_TRUE(second.Write(Hive::Machine, "K", "B", StoredValue::Integer(2)));
  // first's write picks up B, which second wrote after first's last write.
  ASSERT_TRUE(first.Write(Hive::Machine, "K", "C", StoredValue::Integer(3)));
  EXPECT_EQ(first.Read(Hive::Machine, "K", "B"), StoredValue::Integer(2));  // taken up at the write
  // second removes A, which first wrote; a fresh store then sees A gone and B and C kept.
  EXPECT_TRUE(second.Remove(Hive::Machine, "K", "A"));
  FileSettingsStore fresh(Machine(), User());
  EXPECT_FALSE(fresh.Read(Hive::Machine, "K", "A").has_value());
  EXPECT_EQ(fresh.Read(Hive::Machine, "K", "B"), StoredValue::Integer(2));
  EXPECT_EQ(fresh.Read(Hive::Machine, "K", "C"), StoredValue::Integer(3));
}

TEST_F(FileStoreTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 3;
  constexpr int kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child writes 25 names of its own and ends with _exit, so it skips atexit handlers and
    // static destructors.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileSettingsStore store(Machine(), User());
      bool ok = true;
      for (int i = 0; i < kValues; ++i) {
        ok = store.Write(Hive::Machine, "K", std::to_string(p) + "-" + std::to_string(i),
                         StoredValue::Integer(static_cast<std::uint32_t>(i))) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 3 processes times 25 names gives 75, so no write was lost.
  EXPECT_EQ(FileSettingsStore(Machine(), User()).ValueNames(Hive::Machine, "K").size(),
            static_cast<std::size_t>(kProcesses * kValues));
}

TEST_F(FileStoreTest, AStoreThatIsNoRegularFileIsReportedAndNeverWaitedOn) {
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo(Machine().c_str(), 0600), 0);  // reading it would wait for a writer for ever
  fs::create_directories(User());                   // the user store is a folder
  // Constructing the store must not block on the FIFO.
  FileSettingsStore store(Machine(), User());
  EXPECT_FALSE(store.Write(Hive::Machine, "K", "V", StoredValue::Integer(1)));
  EXPECT_FALSE(store.Write(Hive::User, "K", "V", StoredValue::Integer(1)));
  const auto problems = store.TakeProblems();
  ASSERT_EQ(problems.size(), 2u);
  // The problems come in the order of the writes, machine then user, and each names its path.
  EXPECT_NE(problems[0].find(Machine() + " is not a regular file"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find(User() + " is not a regular file"), std::string::npos) << problems[1];
  // Neither the FIFO nor the folder is replaced by the refused writes.
  EXPECT_TRUE(fs::is_fifo(Machine()));
  EXPECT_TRUE(fs::is_directory(User()));
}

}  // namespace
}  // namespace sorbex::platform
