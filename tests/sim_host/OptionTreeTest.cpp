// What the host stand-in's installation leaves on disk.
#include "sim/host/OptionTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sorbex::sim {
namespace {

namespace fs = std::filesystem;

// The examples folder holds System/sorbexII.ini with MOMENT UNITS=0. The base folder starts empty.
// Both are scratch folders that go away with the fixture.
class OptionTreeTest : public ::testing::Test {
 protected:
  OptionTreeTest() {
    fs::create_directories(examples_.Path() / "System");
    std::ofstream(examples_.Path() / "System" / "sorbexII.ini") << "MOMENT UNITS=0\n";
  }

  ScratchFolder examples_{"sorbex-tree-examples-"};
  ScratchFolder base_{"sorbex-tree-base-"};
};

TEST_F(OptionTreeTest, AnInstalledTreeHasTheExamplesAndEveryFolderOfTheOption) {
  const fs::path option = base_.Path() / "SORBEXII";
  // The option folder does not exist beforehand, so the install creates it, copies the examples
  // and adds the other folders.
  InstallOptionTree(examples_.Path(), option);
  EXPECT_TRUE(fs::is_regular_file(option / "System" / "sorbexII.ini"));
  for (const char* folder : {"System", "Calibration", "LogFiles", "Wizards"}) {
    EXPECT_TRUE(fs::is_directory(option / folder)) << folder;
  }
}

TEST_F(OptionTreeTest, MissingExamplesLeaveNoOptionFolderBehind) {
  const fs::path option = base_.Path() / "SORBEXII";
  // The two sources are a path that does not exist and a regular file instead of a folder. Each
  // must throw naming that path and leave no option folder.
  for (const fs::path& examples : {base_.Path() / "nonexistent", examples_.Path() / "System" / "sorbexII.ini"}) {
    try {
      InstallOptionTree(examples, option);
      ADD_FAILURE() << "installed from " << examples;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(examples.string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(option)) << examples;
  }
}

// The existing file holds MOMENT UNITS=1, not the examples' 0. Reading 1 back shows the install
// did not copy over it.
TEST_F(OptionTreeTest, AnExistingOptionFolderIsLeftAsItIs) {
  const fs::path option = base_.Path() / "SORBEXII";
  fs::create_directories(option / "System");
  std::ofstream(option / "System" / "sorbexII.ini") << "MOMENT UNITS=1\n";
  InstallOptionTree(examples_.Path(), option);
  std::ifstream in(option / "System" / "sorbexII.ini");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "MOMENT UNITS=1");
}

// Two scratch folders with the same prefix get different paths. The one not kept goes with its
// nested files when the scope ends. The kept one stays until removed here.
TEST(ScratchFolder, GoesWithItsContentsUnlessKept) {
  fs::path gone;
  fs::path kept;
  {
    ScratchFolder scratch("sorbex-scratch-");
    gone = scratch.Path();
    fs::create_directories(gone / "SORBEXII" / "LogFiles");
    std::ofstream(gone / "SORBEXII" / "LogFiles" / "log.txt") << "x";
    ScratchFolder keep("sorbex-scratch-");
    kept = keep.Path();
    keep.Keep();
    EXPECT_NE(gone, kept);
  }
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::is_directory(kept));
  fs::remove_all(kept);
}

}  // namespace
}  // namespace sorbex::sim
