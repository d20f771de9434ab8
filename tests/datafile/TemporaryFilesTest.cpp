// Temporaries that a writer killed mid-write leaves beside a data file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "DatafileFixture.h"

namespace sorbex::datafile::test {
namespace {

namespace fs = std::filesystem;

class TemporaryFilesTest : public DatafileFixture {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Sets a file's modification time an hour before its own.
  void MakeOld(const std::string& name) const {
    struct stat st {};
    ASSERT_EQ(::stat(Path(name).c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= 3600;
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  }
};

TEST_F(TemporaryFilesTest, LeftoversOfAKilledWriterGoWithTheNextWriteOfThatFile) {
  WriteText(Path("d.dat.sorbex-tmp.a1B2c3"), "[Header]\r\nhalf a head");
  WriteText(Path("d.dat.sorbex-tmp.Zz9Yy8"), "");
  MakeOld("d.dat.sorbex-tmp.Zz9Yy8");
  ASSERT_EQ(service_.CreateDatafile("d.dat", "T", TestSample()), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"d.dat"});
}

TEST_F(TemporaryFilesTest, WhatAnotherWriterHoldsOrWhatIsNotOursStays) {
  // Held by a writer that is alive: its lock is taken.
  WriteText(Path("d.dat.sorbex-tmp.HELD01"), "being written");
  const int held = ::open(Path("d.dat.sorbex-tmp.HELD01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Just made and still empty: its writer may not have taken the lock yet.
  WriteText(Path("d.dat.sorbex-tmp.NEW001"), "");
  // Not ours: other names, another data file's, a folder.
  const std::vector<std::string> foreign = {"d.dat.tmpABCDEF", "d.dat.sorbex-tmp.TOOLONG", "d.dat.sorbex-tmp.a-b_c.",
                                            "e.dat.sorbex-tmp.ABCDEF", "d.dat.sorbex-tmp"};
  for (const std::string& name : foreign) WriteText(Path(name), "x");
  fs::create_directories(Path("d.dat.sorbex-tmp.FOLDER"));

  ASSERT_EQ(service_.CreateDatafile("d.dat", "T", TestSample()), 0);
  ::close(held);

  std::vector<std::string> expected = foreign;
  for (const char* name : {"d.dat", "d.dat.sorbex-tmp.FOLDER", "d.dat.sorbex-tmp.HELD01", "d.dat.sorbex-tmp.NEW001"}) {
    expected.emplace_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(ReadText(Path("d.dat.sorbex-tmp.HELD01")), "being written");
}

}  // namespace
}  // namespace sorbex::datafile::test
