/*
 * Tests WriteSetting, which writes one KEY=value line into a settings file. It replaces the first
 * line that holds the key, or appends the line, and keeps the old content in a .bak copy. Refused
 * text or a failed write leaves the file as it was. Each test runs in a fresh directory named
 * after the process id. FileSizeLimit makes writes fail as they would on a full disk.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RecordingReporter.h"
#include "config/ConfigFile.h"
#include "config/SettingWriter.h"

namespace sorbex::config {
namespace {

namespace fs = std::filesystem;

class SettingWriterTest : public ::testing::Test {
 protected:
  // The process id stops test processes that run at the same time from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("sorbex-writer-" + std::to_string(::getpid()));
  std::string file = (dir / "sorbexII.ini").string();
  RecordingReporter report;

  void SetUp() override {
    // Clears anything left by an earlier run before each test.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary streams keep \r\n line ends byte for byte in both directions.
  void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

struct WriteCase {
  const char* name;
  const char* before;
  const char* after;
};

class WriteLineTest : public SettingWriterTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteLineTest, ReplacesTheKeysOwnLineOrAppends) {
  Put(file, GetParam().before);
  ASSERT_EQ(WriteSetting(file, "COIL SERIAL", "456", report), kWriteOk);
  EXPECT_EQ(Get(file), GetParam().after);
  // The backup holds the exact previous content.
  EXPECT_EQ(Get(file + ".bak"), GetParam().before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // the file and ".bak"
}

// The replaced line is rewritten as COIL SERIAL=456, losing the old comment, case and blanks. Only
// the first line with exactly that key is replaced, never a longer key or a commented line.
// Appending adds a missing final line end, and CRLF files keep CRLF.
INSTANTIATE_TEST_SUITE_P(
    Lines, WriteLineTest,
    ::testing::Values(
        WriteCase{"OldCommentIsLost", "A=1\nCOIL SERIAL=123 ; old\nB=2\n", "A=1\nCOIL SERIAL=456\nB=2\n"},
        WriteCase{"CaseAndBlanksIgnored", "  coil serial = 1\n", "COIL SERIAL=456\n"},
        WriteCase{"OnlyTheFirst", "COIL SERIAL=1\nCOIL SERIAL=2\n", "COIL SERIAL=456\nCOIL SERIAL=2\n"},
        WriteCase{"LongerKeyIsNotTheKey", "OLD COIL SERIAL=9\n", "OLD COIL SERIAL=9\nCOIL SERIAL=456\n"},
        WriteCase{"CommentedKeyIsNotTheKey", "; COIL SERIAL=9\n", "; COIL SERIAL=9\nCOIL SERIAL=456\n"},
        WriteCase{"AppendedWithoutFinalLineEnd", "A=1", "A=1\nCOIL SERIAL=456\n"},
        WriteCase{"WindowsLineEndsKept", "A=1\r\nCOIL SERIAL=1\r\n", "A=1\r\nCOIL SERIAL=456\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SettingWriterTest, WrittenValueReadsBack) {
  Put(file, "[SECTION]\nX=1\n");
  // The parser treats the text after ; as a comment, so the value reads back as 1.
  ASSERT_EQ(WriteSetting(file, "MOMENT UNITS", "1 ; 0-emu 1-Am2 -- modified 2026-01-01 12:00:00", report), kWriteOk);
  ConfigList list;
  ASSERT_EQ(ParseConfigFile(file, list, report), kParseOk);
  // Sections are not considered by the writer: the line lands in the last section.
  EXPECT_EQ(list.Find("SECTION:MOMENT UNITS"), "1");
}

TEST_F(SettingWriterTest, CreatesAMissingFileWithoutBackup) {
  ASSERT_EQ(WriteSetting(file, "MOMENT UNITS", "0", report), kWriteOk);
  EXPECT_EQ(Get(file), "MOMENT UNITS=0\n");
  EXPECT_FALSE(fs::exists(file + ".bak"));
}

TEST_F(SettingWriterTest, RefusalsLeaveTheFileAsItWas) {
  const std::string before = "COIL SERIAL=1\n";
  Put(file, before);
  Put(file + ".bak", "older");
  // Refused: an empty file name, a value that holds a line break, a key that holds =, and a blank
  // key. The five refusals give four status lines, and neither file changes.
  EXPECT_EQ(WriteSetting("", "COIL SERIAL", "2", report), kWriteNoFileName);
  EXPECT_EQ(WriteSetting(file, "COIL SERIAL", "2\r\nSIMULATION=CAN", report), kWriteBadText);
  EXPECT_EQ(WriteSetting(file, "COIL SERIAL", "2\n", report), kWriteBadText);
  EXPECT_EQ(WriteSetting(file, "COIL=SERIAL", "2", report), kWriteBadText);
  EXPECT_EQ(WriteSetting(file, " ", "2", report), kWriteBadText);
  EXPECT_EQ(Get(file), before);
  EXPECT_EQ(Get(file + ".bak"), "older");
  EXPECT_EQ(report.statuses.size(), 4u);
}

// Files may grow no larger than limit bytes while it lives, as on a full disk.
class FileSizeLimit {
 public:
  // Saves the current limit and ignores SIGXFSZ, so a write past the limit fails with an error
  // instead of ending the process. Then it lowers only the soft limit.
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the saved state a second time.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(SettingWriterTest, AFailedWriteLeavesTheFileIntact) {
  const std::string before = "COIL SERIAL=1\nA=2\n";
  Put(file, before);
  {
    const FileSizeLimit full(before.size());  // the backup fits, the longer new content does not
    // before is 18 bytes, so its backup fits. The new content, COIL SERIAL=22222222\nA=2\n, is 25
    // bytes and cannot be written.
    EXPECT_EQ(WriteSetting(file, "COIL SERIAL", "22222222", report), kWriteFailed);
  }
  EXPECT_EQ(Get(file), before);
  EXPECT_EQ(Get(file + ".bak"), before);
  ASSERT_FALSE(report.statuses.empty());
  EXPECT_EQ(report.statuses.back().second, "Unable to write the setting COIL SERIAL to sorbexII.ini");
  // Two entries, the file and .bak, so no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(SettingWriterTest, AFailedBackupLeavesTheFileIntact) {
  const std::string before = "COIL SERIAL=1\n";
  Put(file, before);
  // A directory in the backup's place makes the backup fail before the file is touched.
  fs::create_directory(file + ".bak");
  EXPECT_EQ(WriteSetting(file, "COIL SERIAL", "2", report), kWriteFailed);
  EXPECT_EQ(Get(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no temporary file left
}

TEST_F(SettingWriterTest, AnUnreadableFileIsNotReplaced) {
  fs::create_directory(file);  // exists, but cannot be read as a file
  EXPECT_NE(WriteSetting(file, "COIL SERIAL", "2", report), kWriteOk);
  // The path is still a directory, and the status says why the write failed.
  EXPECT_TRUE(fs::is_directory(file));
  ASSERT_FALSE(report.statuses.empty());
  EXPECT_EQ(report.statuses.back().second,
            "Unable to write the setting COIL SERIAL to sorbexII.ini: " + file + " is not a regular file");
}

}  // namespace
}  // namespace sorbex::config
