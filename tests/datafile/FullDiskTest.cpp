// A write that runs out of room leaves every file as it was before that write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "DatafileFixture.h"

namespace sorbex::datafile::test {
namespace {

namespace fs = std::filesystem;

// Caps the size of any file this process writes, as a full disk would: a write crossing the cap
// is cut short and the next one fails (EFBIG). Restored on destruction.
class FileSizeCap {
 public:
  explicit FileSizeCap(std::uintmax_t bytes) {
    // Ignoring SIGXFSZ matters: without it, a write past the soft limit would kill the test
    // process instead of failing with EFBIG. The old handler is kept so the destructor can put it
    // back.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Only the soft limit changes. The hard limit stays as it was, so the destructor's setrlimit
    // can raise the soft limit back without privilege.
    rlimit capped = previous_;
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    // If the cap cannot be set, the failure is recorded and the test goes on without a cap.
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  // Copying is deleted so that only one object restores the saved limit and signal handler.
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previousHandler_ = SIG_DFL;
};

class FullDiskTest : public DatafileFixture {
 protected:
  // Appends through the interactive map with an empty second argument. The service's message is
  // copied out only when the caller passes somewhere to put it.
  int Append(const std::string& row, std::string* message = nullptr) {
    std::string m;
    const int rc = service_.AppendToDatafile(kInteractiveMap, "", row, m);
    if (message != nullptr) *message = m;
    return rc;
  }
  std::string Row(int n) { return DatafileRow(DcPoint(n), RowContext{}); }
  // Entries are sorted so the comparison does not depend on directory order. The tests use this
  // list to show that no leftover file sits beside the data file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The cap is released at the end of the inner scope, so the next append runs with the normal limit
// and SIGXFSZ handler again.
TEST_F(FullDiskTest, ARowThatDoesNotFitLeavesNothingAndTheNextRowStandsAlone) {
  ASSERT_EQ(service_.CreateDatafile("d.dat", "T", TestSample()), 0);
  ASSERT_EQ(Append(Row(1)), 0);
  const std::string before = ReadText(Path("d.dat"));
  std::string message;
  {
    const FileSizeCap cap(fs::file_size(Path("d.dat")) + 20);  // room for a part of the row only
    EXPECT_NE(Append(Row(2), &message), 0);
  }
  EXPECT_FALSE(message.empty());
  // Byte-for-byte equality with the earlier text shows that no fragment of row 2 stayed in the
  // file.
  EXPECT_EQ(ReadText(Path("d.dat")), before);
  ASSERT_EQ(Append("after 0,1"), 0);
  // The new row follows the old content directly, ending in CRLF, so nothing from the failed row
  // sits between them.
  EXPECT_EQ(ReadText(Path("d.dat")), before + "after 0,1\r\n");
}

TEST_F(FullDiskTest, ARawRowThatDoesNotFitLeavesNothing) {
  // Raw recording is switched on before the file is created, so d.raw is made beside d.dat. The
  // first raw row goes in without a cap to give a non-empty baseline.
  service_.SetRawRecording(1, true);
  ASSERT_EQ(service_.CreateDatafile("d.dat", "T", TestSample()), 0);
  const std::string raw = RawDatafileRow(RawPoint(1), 1, DataLayout{});
  service_.AppendToRawDatafile("", raw);
  const std::string before = ReadText(Path("d.raw"));
  ASSERT_FALSE(before.empty());
  {
    const FileSizeCap cap(fs::file_size(Path("d.raw")) + 20);
    service_.AppendToRawDatafile("", raw);
  }
  EXPECT_EQ(ReadText(Path("d.raw")), before);
  ASSERT_EQ(status_.size(), 1u);  // the failure is reported
  // The service adds the CRLF itself.
  service_.AppendToRawDatafile("", "next");
  EXPECT_EQ(ReadText(Path("d.raw")), before + "next\r\n");
}

// A 100-byte cap is too small for the new header. Afterwards d.dat still holds its old text and is
// the only entry in the folder.
TEST_F(FullDiskTest, AHeaderThatDoesNotFitLeavesTheOldFileAndNoTemporary) {
  WriteText(Path("d.dat"), "old content\r\n");
  {
    const FileSizeCap cap(100);
    EXPECT_NE(service_.CreateDatafile("d.dat", "T", TestSample()), 0);
  }
  EXPECT_EQ(ReadText(Path("d.dat")), "old content\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"d.dat"});
}

// With a map loaded, the first append must rewrite the header with the map's titles. A margin of 5
// bytes is too small for that, so the append fails before any row is written.
TEST_F(FullDiskTest, ATitleRewriteThatDoesNotFitLeavesTheFileAndSaysWhy) {
  WriteText(Path("m.qmap"), "CHANNEL1=5,1,1,FLT,A rather long channel description\r\n");
  maps_.SetFile(kInteractiveMap, Path("m.qmap"));
  ASSERT_EQ(maps_.LoadDataMap(kInteractiveMap, {}), 0);
  ASSERT_EQ(service_.CreateDatafile("d.dat", "T", TestSample()), 0);
  const std::string before = ReadText(Path("d.dat"));
  {
    const FileSizeCap cap(fs::file_size(Path("d.dat")) + 5);
    EXPECT_NE(Append(Row(1)), 0);
  }
  EXPECT_EQ(ReadText(Path("d.dat")), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"d.dat", "m.qmap"}));
  ASSERT_FALSE(status_.empty());
  // The status names the file and ends with the system text for EFBIG.
  EXPECT_EQ(status_[0].second, "Unable to add the QMap titles to " + Path("d.dat") + ": File too large");
}

}  // namespace
}  // namespace sorbex::datafile::test
