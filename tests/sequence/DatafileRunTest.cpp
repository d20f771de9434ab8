// Running data-file and comment lines against the data-file service in the test's own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "SequenceRunFixture.h"
#include "sequence/DatafileCommandClasses.h"

namespace sorbex::sequence::test {
namespace {

namespace fs = std::filesystem;

// Both command classes share the fixture's context_, so releases_, status_ and chosen_ record the
// calls of either.
class DatafileRunTest : public SequenceRunFixture {
 protected:
  DatafileCommandClass datafile_{context_};
  CommentCommandClass comment_{context_};
};

// A new file under a taken name gets another name and leaves the old file's contents alone. There
// is one hold release, a status naming the new file, and one chosen entry.
TEST_F(DatafileRunTest, ANewFileWithATakenNameGetsTheNextNumberAndLeavesTheOldOne) {
  const std::string existing = MakeDatafile("run.dat");
  const std::string before = ReadText(existing);
  EXPECT_EQ(datafile_.RunSeqCmd("SRX2DF \"" + existing + "\" 0 0 \"Second, run\""), 0);
  EXPECT_EQ(releases_.size(), 1u);
  EXPECT_EQ(ReadText(existing), before);
  const std::string current = files_.CurrentDatafile();
  EXPECT_NE(current, existing);
  EXPECT_TRUE(fs::is_regular_file(current));
  EXPECT_NE(ReadText(current).find("Second, run"), std::string::npos);
  EXPECT_TRUE(HasStatus("Sequence changing datafile to: " + current));
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0].first, current);
}

// The working directory is kept so the test can check that nothing was created relative to it. The
// backslash becomes '/' under the data folder.
TEST_F(DatafileRunTest, ARelativeNameGoesIntoTheDataFolderWithWindowsSeparatorsMapped) {
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(datafile_.RunSeqCmd("SRX2DF \"sub\\Relative.dat\" 1 1 \"t\""), 0);
  EXPECT_EQ(files_.CurrentDatafile(), Folder() + "sub/Relative.dat");
  EXPECT_TRUE(fs::is_regular_file(Folder() + "sub/Relative.dat"));
  EXPECT_FALSE(fs::exists(cwd / "sub"));
  EXPECT_EQ(releases_.size(), 1u);
}

TEST_F(DatafileRunTest, AppendingToAnOptionFileMakesItCurrent) {
  const std::string existing = MakeDatafile("mine.dat");
  // The current data file is cleared, so only the append line can make the existing file current.
  files_.SelectDatafile("");
  EXPECT_EQ(datafile_.RunSeqCmd("SRX2DF \"" + existing + "\" 0 1 \"ignored\""), 0);
  EXPECT_EQ(files_.CurrentDatafile(), existing);
  EXPECT_TRUE(HasStatus("Sequence appending to datafile: " + existing));
  ASSERT_EQ(chosen_.size(), 1u);
  // The title comes from the existing file ("made by the test"), not from the line's "ignored".
  EXPECT_EQ(chosen_[0].second, "made by the test");
  EXPECT_EQ(releases_.size(), 1u);
}

// A non-empty status must match the last status line exactly; otherwise statusStart must be its
// prefix.
struct DatafileRefusal {
  std::string what;
  std::function<std::string(DatafileRunTest&)> line;
  std::string status;  // empty: the status is checked by its start below
  std::string statusStart;
};

// Every refusal still returns 0, releases the hold exactly once, keeps the current data file, and
// ends with a status line of level 1.
TEST_F(DatafileRunTest, EveryRefusalReleasesTheHoldOnceWithAStatusLine) {
  const std::vector<DatafileRefusal> cases{
      {"no name", [](DatafileRunTest&) { return "SRX2DF \"\" 0 0 \"t\""; },
       "Unable to change datafile, file name missing from sequence command.", ""},
      {"malformed", [](DatafileRunTest&) { return "SRX2DF \"a.dat\" 0"; },
       "Unable to parse sequence command: SRX2DF \"a.dat\" 0", ""},
      {"drive letter", [](DatafileRunTest&) { return "SRX2DF \"C:\\data\\a.dat\" 0 0 \"t\""; },
       "Unable to change datafile, a Windows path cannot be used here: C:\\data\\a.dat", ""},
      {"network share", [](DatafileRunTest&) { return "SRX2DF \"\\\\server\\a.dat\" 0 0 \"t\""; }, "",
       "Unable to change datafile, a Windows path cannot be used here"},
      {"a folder", [](DatafileRunTest& t) { return "SRX2DF \"" + t.Folder() + "\" 0 0 \"t\""; }, "",
       "Unable to change datafile, "},
      {"a FIFO", [](DatafileRunTest& t) {
         const std::string fifo = t.Folder() + "pipe.dat";
         // A FIFO has a name and passes an existence check, but it is no regular file.
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return "SRX2DF \"" + fifo + "\" 0 1 \"t\"";
       }, "", "Unable to change datafile, "},
      {"not an option file", [](DatafileRunTest& t) {
         std::ofstream(t.Folder() + "other.dat") << "something else\n";
         return "SRX2DF \"other.dat\" 0 1 \"t\"";
       }, "", "Unable to change datafile, not a SORBEX II datafile: "},
  };
  for (const DatafileRefusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, so the counts below belong to that row alone.
    status_.clear();
    releases_.clear();
    const std::string current = files_.CurrentDatafile();
    EXPECT_EQ(datafile_.RunSeqCmd(c.line(*this)), 0);
    EXPECT_EQ(releases_.size(), 1u);
    EXPECT_EQ(files_.CurrentDatafile(), current);
    ASSERT_FALSE(status_.empty());
    EXPECT_EQ(status_.back().first, 1);
    if (!c.status.empty()) {
      EXPECT_EQ(status_.back().second, c.status);
    }
    if (!c.statusStart.empty()) {
      // rfind(start, 0) equal to 0 is a prefix test.
      EXPECT_EQ(status_.back().second.rfind(c.statusStart, 0), 0u) << status_.back().second;
    }
  }
}

// The row is the quoted comment followed by the bus time with three decimals, and it is the file's
// last row.
TEST_F(DatafileRunTest, ACommentRowCarriesItsTextAndTheBusTime) {
  const std::string file = MakeDatafile("comments.dat");
  EXPECT_EQ(comment_.RunSeqCmd("SRX2CM \"cooling, slowly\""), 0);
  EXPECT_EQ(releases_.size(), 1u);
  const std::string text = ReadText(file);
  const std::string row = "\"cooling, slowly\",12.346";
  const auto at = text.rfind(row);
  ASSERT_NE(at, std::string::npos) << text;
  // After the row, only line breaks may follow.
  EXPECT_EQ(text.find_first_not_of("\r\n", at + row.size()), std::string::npos);
}

TEST_F(DatafileRunTest, ACommentThatCannotBeWrittenSaysSoAndReleasesTheHold) {
  const std::string file = MakeDatafile("gone.dat");
  fs::remove(file);
  // A folder in the data file's place makes the open fail.
  fs::create_directory(file);
  EXPECT_EQ(comment_.RunSeqCmd("SRX2CM \"x\""), 0);
  EXPECT_TRUE(HasStatus("Unable to open datafile (Comment): " + file)) << ::testing::PrintToString(Texts());
  EXPECT_EQ(releases_.size(), 1u);
  releases_.clear();
  // An unclosed quote fails to parse and still releases the hold once.
  EXPECT_EQ(comment_.RunSeqCmd("SRX2CM \"open"), 0);
  EXPECT_TRUE(HasStatus("Unable to parse sequence command: SRX2CM \"open"));
  EXPECT_EQ(releases_.size(), 1u);
}

}  // namespace
}  // namespace sorbex::sequence::test
