/*
 * Tests activating and deactivating the option on each host family. Each case picks a host program
 * and family folder, calls Install with a simulation word, and then checks the simulation mask,
 * mode, operational state, registered measurement kinds and menu. Uninstall must then clear what
 * Install registered, and a second call must return 0. Other tests cover how the family is
 * detected from program names and missing or damaged setup data. They also cover the welcome
 * dialog's choices, the Wizards macro menu, and the confirmations deactivation asks for while a
 * macro, a measurement or a reentrant call is in progress.
 */
#include <fstream>

#include "OptionFixture.h"
#include "services/SimulationBits.h"
#include "platform/MemorySettingsStore.h"
#include "platform/Services.h"

namespace sorbex::host {
namespace {

using platform::Activation;

// bSimulate is the word passed to Install, and mask is the simulation mask expected from it. mhmt
// turns on the EnableMhMtDialogs switch before installing.
struct InstallCase {
  const char* program;
  std::int32_t bSimulate;
  bool mhmt;
  std::int32_t mask;
  std::vector<std::string> kinds;
  std::vector<std::string> menu;
};

const std::vector<std::string> kSorbexMenu{
    "&Sample,SORBEX Install/Remove...",   "&Sample,SORBEX Manual Locate...",     "&Measure,SORBEX AC Susceptibility...",
    "&Measure,SORBEX DC Magnetization...", "&Measure,SORBEX Center Sample...",    "&Measure,SORBEX Datafile Comment...",
    "&View,SORBEX Status Log",            "&View,SORBEX Error Count",            "&Help,About &SORBEX II"};
const std::vector<std::string> kVantorMenu{"&Measure,VANTOR Susceptibility...", "&Measure,VANTOR Datafile Comment...",
                                           "&View,VANTOR Status Log", "&View,VANTOR Error Count",
                                           "&Help,About &VANTOR"};
const std::vector<std::string> kSorbexKinds{"SRX2AC", "SRX2AD", "SRX2DF", "SRX2CM", "SRX2LS"};

class InstallTest : public OptionFixture, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTest, FamiliesAndModesRegisterWhatTheyShould) {
  const InstallCase& c = GetParam();
  // Any bit from 16 up selects Vantor mode, as with 65536 and 65537.
  const bool vantor = (c.bSimulate >> 16) != 0;
  UseFamily(c.program, vantor ? "VANTOR" : "SORBEXII");
  if (c.mhmt) SetSwitch(vantor ? "VANTOR" : "SORBEXII", "EnableMhMtDialogs", platform::StoredValue::Integer(1));

  EXPECT_EQ(Install(c.bSimulate), 0);
  OptionContext& ctx = *option->Context();
  EXPECT_EQ(ctx.simulationMask.load(), c.mask);
  EXPECT_EQ(ctx.vantorMode, vantor);
  // Either of the two low bits gives state 2, otherwise 1. For example, 65536 gives 1 and 65537
  // gives 2.
  EXPECT_EQ(ctx.operationalState, (c.bSimulate & 3) != 0 ? 2 : 1);
  EXPECT_EQ(platform::Services::Get().activation().State(), Activation::kInstalled);
  EXPECT_EQ(KindNames(), c.kinds);
  EXPECT_EQ(MenuPaths(), c.menu);
  // Every registered kind got its default command, and the command answers for itself.
  for (const auto& m : hostObject->Measurements()) {
    EXPECT_NE(m.defaultCommand, 0) << m.name;
    std::string file;
    ASSERT_EQ(option->GetFileString(m.handle, m.defaultCommand, file), kOk);
    EXPECT_EQ(file.substr(0, 6), m.name);
    EXPECT_EQ(m.className, vantor && m.number <= 9 ? "/VANTOR" : "/SORBEX");
  }

  // The first Uninstall returns 1 and must leave no menu entries or measurement kinds behind.
  EXPECT_EQ(Uninstall(), 1);
  EXPECT_TRUE(hostObject->Menu().empty());
  EXPECT_TRUE(hostObject->Measurements().empty());
  EXPECT_EQ(Uninstall(), 0);  // the second call does nothing
}

// Takes v by value and appends to the copy, so the shared constant is unchanged.
std::vector<std::string> With(std::vector<std::string> v, std::initializer_list<const char*> more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// The mask depends on both family and bits: kelvrahost with 2 gives kSimWholeBus, while tamrix
// with 2 gives kSimAll. SRX2MH and SRX2MT appear only with the switch on. Vantor registers three
// kinds without it.
INSTANTIATE_TEST_SUITE_P(
    Families, InstallTest,
    ::testing::Values(InstallCase{"kelvrahost", 1, false, services::kSimAll, kSorbexKinds, kSorbexMenu},
                      InstallCase{"kelvrahost", 2, false, services::kSimWholeBus, kSorbexKinds, kSorbexMenu},
                      InstallCase{"tamrix", 2, false, services::kSimAll, kSorbexKinds, kSorbexMenu},
                      InstallCase{"brenvo", 0, false, 0, kSorbexKinds, kSorbexMenu},
                      InstallCase{"brenvo", 3, true, services::kSimAll, With(kSorbexKinds, {"SRX2MH", "SRX2MT"}), kSorbexMenu},
                      InstallCase{"kelvrahost", 65536, false, services::kSimMotor, {"SRX2AC", "SRX2DF", "SRX2CM"}, kVantorMenu},
                      InstallCase{"tamrix", 65536 + 1, true, services::kSimAll, {"SRX2AC", "SRX2DF", "SRX2CM", "SRX2MH", "SRX2MT"},
                                  kVantorMenu}));

TEST_F(OptionFixture, FamilyComesFromTheProgramNameAndBrenvoTakesTheTemperature) {
  // Matching ignores case and anything after the name, and an unknown name gives None.
  EXPECT_EQ(services::FamilyFromProgramName("KelvraHost.exe"), services::PlatformFamily::Kelvra);
  EXPECT_EQ(services::FamilyFromProgramName("tamrix"), services::PlatformFamily::Tamrix);
  EXPECT_EQ(services::FamilyFromProgramName("BRENVO.EXE.old"), services::PlatformFamily::Brenvo);
  EXPECT_EQ(services::FamilyFromProgramName("sorbex"), services::PlatformFamily::None);
  UseFamily("brenvo");
  Install(1);
  EXPECT_EQ(option->Context()->family, services::PlatformFamily::Brenvo);
  // On Brenvo, the host's temperature source becomes 1.
  EXPECT_EQ(hostObject->TempSource(), 1);
}

TEST_F(OptionFixture, MissingOptionFolderLeavesTheOptionNotOperational) {
  // Without the option folder the state is 2 even with bSimulate 0, which would otherwise give 1.
  std::filesystem::remove_all(base / "SORBEXII");
  Install(0);
  EXPECT_EQ(option->Context()->operationalState, 2);
}

// The session reads the option's own mask and state, and its bus is closed by deactivation.
TEST_F(OptionFixture, TheSessionSharesTheOptionsStateAndDeactivationClosesItsBus) {
  Install(1);
  OptionContext& c = *option->Context();
  ASSERT_TRUE(c.session);
  EXPECT_TRUE(c.session->Link().Simulated(services::kSimCanLink));
  EXPECT_EQ(c.session->Link().OperationalState(), 2);
  // Setting the context's state is seen through the session's link at once, so the session reads
  // the shared context and not a copy.
  c.operationalState = 0;
  EXPECT_EQ(c.session->Link().OperationalState(), 0);
  ASSERT_EQ(c.session->Connect(), 0);
  EXPECT_TRUE(c.session->Connected());
  EXPECT_EQ(Uninstall(), 1);
  EXPECT_FALSE(c.session->Connected());
}

// The store is read before the log exists; its damage must still reach the operator, and what it
// could read still finds the folders.
TEST_F(OptionFixture, ADamagedSettingsStoreIsReportedOnceTheLogIsOpen) {
  // The third line, a bare Path= entry, is the one the status must report. The quoted entry before
  // it still gives the host path that leads to base/SORBEXII/.
  const std::string file = (base / "machine.store").string();
  std::ofstream(file) << "[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KELVRAHOST.EXE]\n\"Path\"=\""
                      << base.string() << "/Meridan\"\nPath=" << base.string() << "\n";
  platform::Services::Get().SetSettings(
      std::make_shared<platform::FileSettingsStore>(file, (base / "user.store").string()));
  Install(1);
  EXPECT_EQ(option->Context()->folders.option, base.string() + "/SORBEXII/");
  const auto texts = StatusTexts();
  // The damage must be reported exactly once, after the log opens, and not lost or repeated.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [&](const std::string& t) { return t.find(file + " cannot be read at line 3") != std::string::npos; }),
            1);
}

struct WelcomeCase {
  int choice;                 // scripted button index, -1 closes the dialog
  std::int32_t stateAfter;    // InstallState after Install
  // Whether the hardware diagram PDF should be opened.
  bool diagramOpened;
};

class WelcomeTest : public OptionFixture, public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(WelcomeTest, TheWelcomeDialogsChoices) {
  SetSwitch("SORBEXII", "ShowInstallDialog", platform::StoredValue::Integer(1));
  // The queued index answers the welcome prompt: 0 continues, 1 also opens the diagram, and 2 or
  // -1 leave activation in kInstalling.
  platform.prompts().QueueChoice(GetParam().choice);
  EXPECT_EQ(Install(1), 0);
  EXPECT_EQ(platform::Services::Get().activation().State(), GetParam().stateAfter);
  const auto prompts = platform.prompts().Records();
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts[0].buttonTexts,
            (std::vector<std::string>{"Continue to the SORBEX II Option to make measurements",
                                      "Setup and Verify the SORBEX II hardware", "Cancel and return to Meridan"}));
  EXPECT_EQ(platform.shell().Opened().size(), GetParam().diagramOpened ? 1u : 0u);
  if (GetParam().diagramOpened) {
    EXPECT_EQ(platform.shell().Opened()[0], base.string() + "/SORBEXII/System/SorbexHelper.pdf");
    EXPECT_EQ(prompts.back().text, "Setup the hardware using diagram");
  }
  if (GetParam().stateAfter == Activation::kInstalling) {
    // Cancelled: nothing was created, and Uninstall only closes the dialog.
    EXPECT_TRUE(hostObject->Calls().empty());
    EXPECT_EQ(Uninstall(), 1);
    EXPECT_TRUE(hostObject->Calls().empty());
    EXPECT_EQ(Uninstall(), 0);
  } else {
    // A completed install shows the nine entries of the SORBEX menu.
    EXPECT_EQ(MenuPaths().size(), 9u);
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, WelcomeTest,
                         ::testing::Values(WelcomeCase{0, Activation::kInstalled, false},
                                           WelcomeCase{1, Activation::kInstalled, true},
                                           WelcomeCase{2, Activation::kInstalling, false},
                                           WelcomeCase{-1, Activation::kInstalling, false}));

TEST_F(OptionFixture, OnlyAnIntegerSwitchShowsTheWelcomeDialog) {
  // A string "1" does not count; only an integer value shows the dialog.
  SetSwitch("SORBEXII", "ShowInstallDialog", platform::StoredValue::String("1"));
  Install(1);
  EXPECT_TRUE(platform.prompts().Records().empty());
}

// Of 150 .bas files, only macro000 to macro099 are listed, and notes.txt is skipped. That gives 5
// Vantor entries, 2 submenu entries and 100 macros. Index 8 is macro001, so its command runs that
// file.
TEST_F(OptionFixture, AWizardsFolderOfManyMacrosOffersTheFirstHundred) {
  UseFamily("kelvrahost", "VANTOR");
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "macro%03d.bas", i);
    std::ofstream(base / "VANTOR" / "Wizards" / name) << "' macro\n";
  }
  std::ofstream(base / "VANTOR" / "Wizards" / "notes.txt") << "not a macro\n";
  Install(65536);
  const auto paths = MenuPaths();
  ASSERT_EQ(paths.size(), 5u + 2u + 100u);
  EXPECT_EQ(paths[5], "&Utilities,&VANTOR");
  EXPECT_EQ(paths[6], "&Utilities,&VANTOR,&Wizards");
  EXPECT_EQ(paths[7], "&Utilities,&VANTOR,&Wizards,macro000");
  EXPECT_EQ(paths.back(), "&Utilities,&VANTOR,&Wizards,macro099");

  const auto menu = hostObject->Menu();
  std::int32_t value = -1;
  ASSERT_EQ(option->CommandMessage(menu[8].id, 0, 0, value), kOk);
  EXPECT_EQ(hostObject->Macros(), (std::vector<std::string>{base.string() + "/VANTOR/Wizards/macro001.bas"}));
  EXPECT_EQ(Uninstall(), 1);
  EXPECT_TRUE(hostObject->Menu().empty());
}

// Prompts build up over both calls. First the macro question is refused, so Uninstall returns 0
// and the option stays installed. The second call asks again, asks about the running measurement,
// warns about forcing, and shows a notice naming worker handle 4242.
TEST_F(OptionFixture, DeactivationAsksBeforeInterruptingAndReportsLiveThreads) {
  Install(1);
  hostObject->SetMacroRunning(true);
  platform.prompts().QueueAnswer(platform::PromptAnswer::No);
  EXPECT_EQ(Uninstall(), 0);
  EXPECT_EQ(platform::Services::Get().activation().State(), Activation::kInstalled);

  option->Context()->measuring = true;
  option->Context()->workers[1].identifier = 0x10002;
  option->Context()->workers[1].handle = 4242;
  platform.prompts().QueueAnswer(platform::PromptAnswer::Yes);
  platform.prompts().QueueAnswer(platform::PromptAnswer::Yes);
  EXPECT_EQ(Uninstall(), 1);
  const auto prompts = platform.prompts().Records();
  ASSERT_EQ(prompts.size(), 5u);
  EXPECT_EQ(prompts[1].text.substr(0, 34), "A Sequence or Macro is running. It");
  EXPECT_EQ(prompts[2].text, "SORBEX II is currently completing a measurement. It is recommended that you stop "
                             "measuring before deactivating SORBEX II. Force deactivation anyway?");
  EXPECT_EQ(prompts[3].text.substr(0, 44), "Forcing deactivation will cause software ins");
  EXPECT_EQ(prompts[4].caption, "notify SW");
  EXPECT_EQ(prompts[4].text, "LocateID 4242\r\n");
  EXPECT_TRUE(HasStatus("SORBEX II deactivation started"));
}

}  // namespace
}  // namespace sorbex::host

namespace sorbex::host {
namespace {

TEST_F(OptionFixture, AHostCallingUninstallAgainDuringDeactivationFindsNothingToDo) {
  Install(1);
  std::int32_t reentrant = -1;
  // The host's message loop runs while deactivation waits; a second Uninstall arrives there.
  platform::UiDispatcher().PostTask([&] { option->Uninstall(reentrant); });
  EXPECT_EQ(Uninstall(), 1);
  EXPECT_EQ(reentrant, 0);
  EXPECT_TRUE(hostObject->Menu().empty());
}

}  // namespace
}  // namespace sorbex::host
