#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/MemorySettingsStore.h"

namespace sorbex::platform {
namespace {

namespace fs = std::filesystem;

class FileStoreTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("sorbex-store-" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string Machine() const { return (dir / "machine.store").string(); }
  std::string User() const { return (dir / "sub" / "user.store").string(); }
};

TEST_F(FileStoreTest, TellsIntegersFromTextAndKeepsThemAcrossLoads) {
  {
    FileSettingsStore store(Machine(), User());
    ASSERT_TRUE(store.Write(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Simulation", StoredValue::Integer(30)));
    ASSERT_TRUE(store.Write(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base", StoredValue::String("C:\\a \"b\"\nc")));
    ASSERT_TRUE(store.Write(Hive::User, "Software\\Sorbex", "Dir", StoredValue::Expandable("%HOME%/x")));
  }
  FileSettingsStore store(Machine(), User());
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
  EXPECT_FALSE(store.Read(Hive::User, "SOFTWARE\\Sorbex\\Option", "Simulation").has_value());
  EXPECT_EQ(store.ValueNames(Hive::Machine, "SOFTWARE\\SORBEX\\OPTION").size(), 2u);
  EXPECT_TRUE(store.Remove(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base"));
  EXPECT_FALSE(FileSettingsStore(Machine(), User()).Read(Hive::Machine, "SOFTWARE\\Sorbex\\Option", "Base"));
}

TEST_F(FileStoreTest, ReadsTheDocumentedFileFormat) {
  fs::create_directories(dir);
  std::ofstream(Machine()) << "; comment\n[SOFTWARE\\Sorbex]\n\"Count\"=dword:0000001e\n\"Name\"=\"abc\"\n"
                              "\"Path\"=expand:\"%SORBEX_TEST_ROOT%\\\\x\"\n";
  FileSettingsStore store(Machine(), User());
  EXPECT_EQ(store.Read(Hive::Machine, "SOFTWARE\\Sorbex", "Count"), StoredValue::Integer(30));
  EXPECT_EQ(store.Read(Hive::Machine, "SOFTWARE\\Sorbex", "Name"), StoredValue::String("abc"));
  ::setenv("SORBEX_TEST_ROOT", "/opt/s", 1);
  EXPECT_EQ(ExpandEnvironment(store.Read(Hive::Machine, "SOFTWARE\\Sorbex", "Path")->text), "/opt/s\\x");
  EXPECT_EQ(ExpandEnvironment("%NO_SUCH_VARIABLE_X%/a%"), "%NO_SUCH_VARIABLE_X%/a%");
}

TEST_F(FileStoreTest, DamagedFileReadsAsEmptyAndAFailedWriteKeepsMemoryUnchanged) {
  EXPECT_FALSE(FileSettingsStore::Parse("[K]\n\"a\"=dword:xyz\n").has_value());
  EXPECT_FALSE(FileSettingsStore::Parse("\"a\"=\"no key\"\n").has_value());
  // A store whose file cannot be written refuses the value rather than pretending.
  FileSettingsStore store("/proc/sorbex-no-such/machine.store", User());
  EXPECT_FALSE(store.Write(Hive::Machine, "K", "V", StoredValue::Integer(1)));
  EXPECT_FALSE(store.Read(Hive::Machine, "K", "V").has_value());
}

}  // namespace
}  // namespace sorbex::platform
