/*
 * Checks WriteFileAtomically in a fresh folder for each test. SetUp makes a unique directory under
 * /tmp with mkdtemp, and TearDown removes it with everything inside. Because of this, the
 * directory counts can only see entries made by the test and by the function under test. The cases
 * are a link planted at the path plus ".tmp", the permission bits and leftovers after an ordinary
 * replace, and a directory standing where the file should go.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sorbex::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorbex-atomic-XXXXXX";
    // mkdtemp rewrites the XXXXXX of pattern in place, so dir_ is taken from the buffer only after
    // the call has succeeded.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// Whoever can write the folder must not turn the next save into a write through a planted link.
TEST_F(AtomicFileTest, ALinkAtTheOldTemporaryNameIsNotFollowed) {
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "precious";
  const fs::path file = dir_ / "settings.store";
  // The link points at victim, so a write that followed it would overwrite victim's content
  // instead of creating the file.
  fs::create_symlink(victim, file.string() + ".tmp");
  ASSERT_TRUE(WriteFileAtomically(file.string(), "new"));
  EXPECT_EQ(Get(victim), "precious");
  EXPECT_EQ(Get(file), "new");
}

TEST_F(AtomicFileTest, ReplacesTheFileReadableByOthersAndLeavesNoTemporaryFile) {
  const fs::path file = dir_ / "a.cfg";
  std::ofstream(file) << "old";
  ASSERT_TRUE(WriteFileAtomically(file.string(), "new"));
  EXPECT_EQ(Get(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the 0777 permission bits are compared: 0644 is read-write for the owner and read-only for
  // group and others.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Exactly one entry means the new file alone, with nothing left behind under a temporary name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AFolderInTheWayFailsAndLeavesNoTemporaryFile) {
  const fs::path file = dir_ / "a.cfg";
  fs::create_directories(file / "inside");
  EXPECT_FALSE(WriteFileAtomically(file.string(), "new"));
  // The refused write must leave the directory and its contents in place.
  EXPECT_TRUE(fs::is_directory(file / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sorbex::platform
