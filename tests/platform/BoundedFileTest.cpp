/*
 * Checks ReadBoundedFile, which reads a path into a caller's string. A regular file comes back
 * byte for byte. A missing path, anything that is not a regular file, or a file over the given
 * size limit is refused with an error kind and a reason that names the path. On refusal the
 * caller's string keeps its old text. Each test works in its own mkdtemp folder that TearDown
 * removes.
 */
#include "platform/BoundedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sorbex::platform {
namespace {

namespace fs = std::filesystem;

class BoundedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorbex-bounded-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path dir_;
};

TEST_F(BoundedFileTest, ReadsARegularFileWhole) {
  std::string text;
  // The explicit length 7 keeps the CR, the LF and the embedded NUL in the string, so the read
  // must not stop at a NUL or translate line ends.
  const auto path = Write("a.cfg", std::string("x=1\r\n\0y", 7));
  ASSERT_TRUE(ReadBoundedFile(path, text));
  EXPECT_EQ(text, std::string("x=1\r\n\0y", 7));
}

TEST_F(BoundedFileTest, RefusesWhatItCannotReadWithinBoundsAndKeepsTheText) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 101 bytes against the limit of 100 passed below, so the file is exactly one byte too large.
  const auto big = Write("big", std::string(101, 'a'));
  struct Case {
    std::string path;
    ReadFileError error;
    std::string says;
  } cases[] = {
      {(dir_ / "none").string(), ReadFileError::Missing, "does not exist"},
      {dir_.string(), ReadFileError::NotRegular, "is not a regular file"},
      {fifo, ReadFileError::NotRegular, "is not a regular file"},  // must not block
      {"/dev/zero", ReadFileError::NotRegular, "is not a regular file"},
      {big, ReadFileError::TooLarge, "too large"},
  };
  for (const auto& c : cases) {
    // The output starts as "kept", so a failed read that still touched it would show up.
    std::string text = "kept";
    const auto r = ReadBoundedFile(c.path, text, 100);
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_NE(r.reason.find(c.path), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find(c.says), std::string::npos) << r.reason;
    EXPECT_EQ(text, "kept");
  }
}

}  // namespace
}  // namespace sorbex::platform
