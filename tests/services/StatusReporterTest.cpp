/*
 * Runs SettingsLoad on a small ini file through a StatusReporter built on the status line and the
 * prompts. It checks which reader messages become message boxes, which become status lines, and
 * with what colour.
 */
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "services/SettingsLoad.h"
#include "services/StatusReporter.h"

namespace sorbex::services {
namespace {

class StatusReporterTest : public HostFixture {
 protected:
  services::StatusReporter reporter{logs.statusLine, platform.prompts()};
};

TEST_F(StatusReporterTest, TheReadersMessagesReachTheStatusLineAndTheBoxes) {
  logs.NameFilesAndRotate(services::BuildFolders(dir.string() + "/", names));
  const std::string ini = (dir / "sorbexII.ini").string();
  // The first line is valid, the second has no key form, and the third repeats the key.
  Write(ini, "MOMENT UNITS=1\nnot a key line\nMOMENT UNITS=0\n");
  services::SettingsLoadInput in;
  in.names = names;
  in.settingsFile = ini;
  services::TSystemData sd;
  services::ModuleSettings mod;
  const services::SettingsLoadResult r = services::SettingsLoad(reporter, logs.trace).Run(in, sd, mod);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.unreadKeys, 1);

  // The invalid line raises an error box and the run ends with a warning box summing up. The
  // repeated key produces no box.
  const auto records = platform.prompts().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, platform::PromptKind::Error);
  EXPECT_EQ(records[0].text, "sorbexII.ini Invalid line: not a key line");
  EXPECT_EQ(records[1].kind, platform::PromptKind::Warning);
  EXPECT_EQ(records[1].text, "sorbexII.ini has 1 errors.");

  // The repeated key leaves a warning-coloured label, while the window holds both the invalid-line
  // and the repeated-key messages.
  EXPECT_EQ(logs.statusLine.Label().text, "sorbexII.ini Misspelled or duplicate key in line: MOMENT UNITS=0");
  EXPECT_EQ(logs.statusLine.Label().colour, services::StatusColour::Warning);
  EXPECT_EQ(logs.statusLog.Window().Lines(),
            (std::vector<std::string>{"2026-01-01 12:00:00  sorbexII.ini Invalid line: not a key line",
                                      "2026-01-01 12:00:00  sorbexII.ini Misspelled or duplicate key in line: MOMENT UNITS=0"}));
}

}  // namespace
}  // namespace sorbex::services
