/*
 * Checks how the option finds its folders and install settings, using an in-memory settings store.
 * BaseFolderFromAppPath cuts a host's path down to a base folder. DiscoverFolders reads that path
 * from the machine hive's App Paths entry for the family's host, falling back to a per-family
 * default. BuildFolders derives every folder and file name from the base and the option names.
 * ReadInstallRegistryValues and Preferences are checked for which hive and which value types they
 * accept.
 */
#include <gtest/gtest.h>

#include "services/OptionFolders.h"
#include "services/RegistryValues.h"
#include "platform/MemorySettingsStore.h"

namespace sorbex::services {
namespace {

using platform::Hive;
using platform::MemorySettingsStore;
using platform::StoredValue;

struct AppPathCase {
  const char* path;
  const char* base;
};

class AppPathTest : public ::testing::TestWithParam<AppPathCase> {};

// The last component is dropped and the slash before it kept, while a path ending in a slash is
// already the folder. A lone component, rooted or not, is kept and given a trailing slash, so
// "/opt" gives "/opt/" and "/" stays "/".
TEST_P(AppPathTest, DropsTheHostsOwnFolder) { EXPECT_EQ(services::BaseFolderFromAppPath(GetParam().path), GetParam().base); }

INSTANTIATE_TEST_SUITE_P(Values, AppPathTest,
                         ::testing::Values(AppPathCase{"/opt/ZvKelvra/Meridan", "/opt/ZvKelvra/"},
                                           AppPathCase{"/opt/ZvKelvra/Meridan/", "/opt/ZvKelvra/Meridan/"},
                                           AppPathCase{"Meridan", "Meridan/"}, AppPathCase{"/opt", "/opt/"},
                                           AppPathCase{"/", "/"}, AppPathCase{"a/b", "a/"}));

struct DiscoveryCase {
  const char* name;
  services::PlatformFamily family;
  const char* key;  // where the value is stored; nullptr stores nothing
  // An empty optional, like a null key, leaves the store empty.
  std::optional<StoredValue> value;
  const char* base;
};

class DiscoveryTest : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryTest, TakesAPlainStringFromTheFamilysHost) {
  const DiscoveryCase& c = GetParam();
  MemorySettingsStore store;
  // The value goes in the machine hive under App Paths plus the host's name, as the value named
  // "Path".
  if (c.key != nullptr && c.value) {
    store.Write(Hive::Machine, std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + c.key,
                "Path", *c.value);
  }
  EXPECT_EQ(services::DiscoverFolders(c.family, services::OptionNames::For(false), store).base, c.base);
}

// Only a non-empty plain string under the family's own host counts. Another family's entry, an
// expandable or integer value, an empty string or no entry each give that family's "/opt/Zv…"
// default. The None case stores its key in lower case and is still read as the Kelvra host's. The
// last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Registry, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase{"KelvraString", services::PlatformFamily::Kelvra, "KELVRAHOST.EXE", StoredValue::String("/srv/Zv/Meridan"),
                      "/srv/Zv/"},
        DiscoveryCase{"NoFamilyUsesKelvra", services::PlatformFamily::None, "kelvrahost.exe",
                      StoredValue::String("/srv/Zv/Meridan/"), "/srv/Zv/Meridan/"},
        DiscoveryCase{"TamrixString", services::PlatformFamily::Tamrix, "TAMRIX.EXE", StoredValue::String("/srv/T/host"),
                      "/srv/T/"},
        DiscoveryCase{"OtherFamilysEntryIgnored", services::PlatformFamily::Brenvo, "TAMRIX.EXE",
                      StoredValue::String("/srv/T/host"), "/opt/ZvBrenvo/"},
        DiscoveryCase{"ExpandableIgnored", services::PlatformFamily::Kelvra, "KELVRAHOST.EXE",
                      StoredValue::Expandable("/srv/Zv/Meridan"), "/opt/ZvKelvra/"},
        DiscoveryCase{"IntegerIgnored", services::PlatformFamily::Tamrix, "TAMRIX.EXE", StoredValue::Integer(5),
                      "/opt/ZvTamrix/"},
        DiscoveryCase{"EmptyIgnored", services::PlatformFamily::Kelvra, "KELVRAHOST.EXE", StoredValue::String(""),
                      "/opt/ZvKelvra/"},
        DiscoveryCase{"Missing", services::PlatformFamily::Kelvra, nullptr, std::nullopt, "/opt/ZvKelvra/"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FoldersTest, EveryNameFollowsFromTheBase) {
  // Every path is the base plus the option folder, then a subfolder and a file stem. For(true)
  // changes both the folder and the stems, as the VANTOR checks show.
  const services::OptionFolders f = services::BuildFolders("/b/", services::OptionNames::For(false));
  EXPECT_EQ(f.option, "/b/SORBEXII/");
  EXPECT_EQ(f.system, "/b/SORBEXII/System/");
  EXPECT_EQ(f.calibration, "/b/SORBEXII/Calibration/");
  EXPECT_EQ(f.logFiles, "/b/SORBEXII/LogFiles/");
  EXPECT_EQ(f.wizards, "/b/SORBEXII/Wizards/");
  EXPECT_EQ(f.settingsFile, "/b/SORBEXII/System/sorbexII.ini");
  EXPECT_EQ(f.defaultDataFile, "/b/SORBEXII/LogFiles/SORBEXIIdefault.dat");
  EXPECT_EQ(f.libraryPath, "/b/SORBEXII/System/SORBEXII.dll");
  EXPECT_EQ(f.statusLog, "/b/SORBEXII/LogFiles/SORBEXIILog.txt");
  EXPECT_EQ(f.debugLog, "/b/SORBEXII/LogFiles/SORBEXIIDebugLog.txt");
  EXPECT_EQ(f.setupDiagram, "/b/SORBEXII/System/SorbexHelper.pdf");
  const services::OptionFolders v = services::BuildFolders("/b/", services::OptionNames::For(true));
  EXPECT_EQ(v.settingsFile, "/b/VANTOR/System/vantor.ini");
  EXPECT_EQ(v.statusLog, "/b/VANTOR/LogFiles/VANTORLog.txt");
}

// The value stored under both install flags, if any, and whether each flag should then read as on.
struct RegistryCase {
  std::optional<StoredValue> value;
  bool on;
};

class InstallValuesTest : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(InstallValuesTest, OnlyANonzeroIntegerCounts) {
  MemorySettingsStore store;
  const services::OptionNames names = services::OptionNames::For(false);
  if (GetParam().value) {
    // The same value goes under both names, so one case checks both flags.
    store.Write(Hive::Machine, "SOFTWARE\\Ostrel\\SORBEXII\\Configuration", "ShowInstallDialog", *GetParam().value);
    store.Write(Hive::Machine, "SOFTWARE\\Ostrel\\SORBEXII\\Configuration", "EnableMhMtDialogs", *GetParam().value);
  }
  const services::InstallRegistryValues v = services::ReadInstallRegistryValues(store, names);
  EXPECT_EQ(v.showInstallDialog, GetParam().on);
  EXPECT_EQ(v.enableMhMtDialogs, GetParam().on);
  // The user hive does not count.
  MemorySettingsStore user;
  // A flag set only in the user hive must read as off.
  user.Write(Hive::User, "SOFTWARE\\Ostrel\\SORBEXII\\Configuration", "ShowInstallDialog", StoredValue::Integer(1));
  EXPECT_FALSE(services::ReadInstallRegistryValues(user, names).showInstallDialog);
}

// Only a nonzero integer turns a flag on. 0x80000000, with only the top bit set, still counts,
// while a missing value, zero or the string "1" does not.
INSTANTIATE_TEST_SUITE_P(Types, InstallValuesTest,
                         ::testing::Values(RegistryCase{std::nullopt, false}, RegistryCase{StoredValue::Integer(1), true},
                                           RegistryCase{StoredValue::Integer(0x80000000u), true},
                                           RegistryCase{StoredValue::Integer(0), false},
                                           RegistryCase{StoredValue::String("1"), false}));

TEST(PreferencesTest, KeepsTheOperatorsTextsPerUser) {
  MemorySettingsStore store;
  services::Preferences prefs(store, services::OptionNames::For(true));
  // Preferences live in the user hive under the option's Preferences key, named by the setting.
  // Nothing is there before the first write.
  EXPECT_FALSE(prefs.Read(kDatafileLocation).has_value());
  ASSERT_TRUE(prefs.Write(kDatafileLocation, "/data/run 1/"));
  EXPECT_EQ(prefs.Read(kDatafileLocation), "/data/run 1/");
  EXPECT_EQ(store.Read(Hive::User, "SOFTWARE\\Ostrel\\VANTOR\\Preferences", "DatafileLocation"),
            StoredValue::String("/data/run 1/"));
  store.Write(Hive::User, "SOFTWARE\\Ostrel\\VANTOR\\Preferences", kSampleOffset, StoredValue::Integer(3));
  // A non-string value under a known setting reads as absent.
  EXPECT_FALSE(prefs.Read(kSampleOffset).has_value());
}

}  // namespace
}  // namespace sorbex::services
