// Running centring lines: refusals release the hold once with their line, a continuous DC run
// takes the centring between its points, anything else goes to the locate thread, which releases
// the hold itself; the abort cancels the thread's operation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "SequenceRunFixture.h"
#include "sequence/LocateCommandClass.h"

namespace sorbex::sequence::test {
namespace {

// Fixture that answers the locate hooks itself: each request is stored and answered with
// `threadRunning_`, each cancel is counted, and the touchdown check reads `touchdowns_`.
class LocateRunTest : public SequenceRunFixture {
 public:
  LocateRunTest() {
    // The stored command lets a test check what the locate thread would have been handed.
    // Returning false makes the request look untaken, which is the "no locate thread" refusal
    // below.
    context_->requestLocate = [this](const locate::LocateCommand& command) {
      requested_ = command;
      return threadRunning_;
    };
    context_->cancelLocate = [this] { ++cancels_; };
    context_->touchdownsEnabled = [this] { return touchdowns_; };
  }

  // Member initialisers run before the constructor body, so this object is built with the context
  // before the body fills in the three locate hooks.
  LocateCommandClass locate_{context_};
  std::optional<locate::LocateCommand> requested_;
  bool threadRunning_ = true;
  bool touchdowns_ = true;
  int cancels_ = 0;
};

// One refused line: the text run, an optional arrangement that makes it fail, the text the status
// must begin with, and the one tag the hold must be released with.
struct Refusal {
  std::string what;
  std::string line;
  std::function<void(LocateRunTest&)> arrange;
  std::string statusStart;
  double tag;
};

TEST_F(LocateRunTest, ARefusedLineReleasesTheHoldOnceWithItsReason) {
  const Refusal cases[] = {
      {"malformed", "SRX2LS 1 x", {}, "Unable to parse sequence command: SRX2LS 1 x", 1.15},
      {"unknown method", "SRX2LS 7 0 2 40", {}, "Unable to run the centring command, unknown method 7", 1.15},
      {"touchdowns disabled", "SRX2LS 1 0 2 40", [](LocateRunTest& t) { t.touchdowns_ = false; },
       "Touchdowns are disabled ", 1.13},
      {"AC scan in high vacuum", "SRX2LS 2 0 2 40", [](LocateRunTest& t) { t.hiVac_ = true; },
       "Cannot start sample centering when the chamber is in HiVac.", 1.14},
      {"no locate thread", "SRX2LS 6 0 2 40", [](LocateRunTest& t) { t.threadRunning_ = false; },
       "Unable to run the centring command, the locate thread is not running.", 1.15},
  };
  // Every input an arrangement may change is put back first, so touchdowns off, HiVac or a missing
  // thread from one case cannot leak into the next.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    releases_.clear();
    status_.clear();
    touchdowns_ = true;
    hiVac_ = false;
    threadRunning_ = true;
    if (c.arrange) c.arrange(*this);
    EXPECT_EQ(locate_.RunSeqCmd(c.line), 0);
    EXPECT_EQ(releases_, std::vector<double>{c.tag});
    bool found = false;
    // `rfind(start, 0) == 0` is a prefix test, so a status only has to begin with the expected
    // text, e.g. "Touchdowns are disabled " followed by more.
    for (const std::string& text : Texts()) found = found || text.rfind(c.statusStart, 0) == 0;
    EXPECT_TRUE(found);
    // No refusal may leave a locate request for the run.
    EXPECT_FALSE(runs_.LocateRequest.load());
  }
}

TEST_F(LocateRunTest, TheLocateThreadTakesTheLineAndReleasesTheHoldItself) {
  EXPECT_EQ(locate_.RunSeqCmd("SRX2LS 4 12.5 3 100"), 0);
  // The thread releases the hold itself, so the command must not release it too.
  EXPECT_TRUE(releases_.empty());
  ASSERT_TRUE(requested_.has_value());
  EXPECT_EQ(requested_->method, 4);
  EXPECT_EQ(requested_->location, 12.5);
  EXPECT_EQ(requested_->drive.amplitudeOe, 3);
  EXPECT_EQ(requested_->drive.frequencyHz, 100);
  EXPECT_TRUE(HasStatus("Defining sample location at 12.5 mm"));
  // The abort reaches the thread's running operation.
  EXPECT_EQ(locate_.AbortMeasure(0), 0);
  EXPECT_EQ(cancels_, 1);
}

TEST_F(LocateRunTest, AContinuousDcRunCentresBetweenItsPointsAndTheSequenceGoesOn) {
  runs::DcMeasureCommand continuous;
  continuous.MeasureType = 0;
  runs_.RequestDc(continuous);
  runs_.DCStartRequest = false;
  runs_.DCRunState = 1;
  EXPECT_EQ(locate_.RunSeqCmd("SRX2LS 3 0 2 40"), 0);
  EXPECT_TRUE(runs_.LocateRequest.load());
  EXPECT_EQ(runs_.LocateKind.load(), 3);
  EXPECT_EQ(releases_, std::vector<double>{1.5});
  EXPECT_FALSE(requested_.has_value());
  runs_.DCRunState = 0;
}

}  // namespace
}  // namespace sorbex::sequence::test
