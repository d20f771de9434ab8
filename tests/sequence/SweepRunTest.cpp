// Running field and temperature sweep lines: every path that starts no sweep releases the hold
// once, with the tag that names it, and leaves the kind's command as it was; a line that starts
// hands the hold to the run with its plan, the platform's limits of its own kind refreshed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "SequenceRunFixture.h"
#include "config/NotSetValue.h"
#include "sequence/SweepCommandClasses.h"

namespace sorbex::sequence::test {
namespace {

// Stepped, linear: the field from 0 up to 1000 Oe and back at five fields a quadrant pair, the
// temperature from 300 K down to 250 K at six; approach, end mode, wait and repetitions set.
const std::string kSweepRunField = "SRX2MH 0 1 0 2 40 1 1 1 1 1 3 -1000 0 1000 200 1 5 50 1 1 1 2.5 3 0";
// The stop variants differ from their run lines only in the fourth number. The refusal table
// expects such a line to print "Stopping Measurement" and "Idle" and to start nothing.
const std::string kSweepRunFieldStop = "SRX2MH 0 1 1 2 40 1 1 1 1 1 3 -1000 0 1000 200 1 5 50 1 1 1 2.5 3 0";
const std::string kSweepRunTempr = "SRX2MT 0 1 0 2 40 1 1 1 1 300 250 2 1 6 10 1 1 4 2 0";
const std::string kSweepRunTemprStop = "SRX2MT 0 1 1 2 40 1 1 1 1 300 250 2 1 6 10 1 1 4 2 0";
// The field head quotes the line's own range, so it has to change whenever kSweepRunField does.
// The temperature head carries no values.
const std::string kSweepRunFieldHead = "Starting SORBEX II Moment (DC) vs Field 2 Quadrants 0 Oe to 1000 Oe Step Linear  ";
const std::string kSweepRunTemprHead = "Starting Temperature Measuring";

class SweepRunTest : public SequenceRunFixture {
 protected:
  SweepRunTest() {
    // Records every platform command in order and answers only the first limit query of each kind.
    // A test can then check which queries a line sent and which reply reached the run's limits.
    // Any other command leaves the reply as it was and returns false.
    context_->platformCommand = [this](const std::string& command, std::string& reply) {
      asked_.push_back(command);
      if (command == "$LIMITS? FIELD 1") reply = "-70000,70000,0.5";
      if (command == "$LIMITS? TEMP 1") reply = "1.8,390,1";
      return false;
    };
  }

  // Casting field_ to the base reference gives both branches of the conditional the type
  // SequenceCommandClass&, so one call site drives either kind.
  SequenceCommandClass& Kind(bool field) { return field ? static_cast<SequenceCommandClass&>(field_) : tempr_; }

  // Runs a line that starts: the hold goes to the run with a copy of the line; the run's plan.
  runs::SweepPlan Started(bool field, const std::string& line, const std::string& head) {
    EXPECT_EQ(Kind(field).RunSeqCmd(line), 0);
    EXPECT_TRUE(releases_.empty());
    EXPECT_EQ(Texts(), std::vector<std::string>{head});
    EXPECT_TRUE(runs_.SequenceWaiting.load());
    EXPECT_TRUE(runs_.DCStartRequest.load());
    // DcRun hands out the command and plan that the started line queued. The checks after it hold
    // for both kinds; each test then checks what differs.
    runs::DcMeasureCommand run;
    runs::SweepPlan plan;
    runs_.DcRun(run, plan);
    EXPECT_EQ(run.interactive, 0);
    EXPECT_EQ(plan.mode, runs::SweepMode::Stepped);
    EXPECT_TRUE(plan.runDc);
    EXPECT_FALSE(plan.runAc);
    return plan;
  }

  FieldSweepCommandClass field_{context_};
  TemprSweepCommandClass tempr_{context_};
  std::vector<std::string> asked_;
};

// One path that starts no sweep: the kind and line to run, the state setUp breaks, the single tag
// expected in releases_ and the exact status texts in order.
struct SweepRunRefusal {
  std::string what;
  bool field;
  std::string line;
  std::function<void(SweepRunTest&)> setUp;
  double tag;
  std::vector<std::string> texts;
};

std::vector<SweepRunRefusal> SweepRunRefusals() {
  // Each set-up breaks one precondition on top of the state the loop restores before every case.
  // The unreadable and stop lines use none, because the line itself is what is refused.
  auto none = [](SweepRunTest&) {};
  auto uncentred = [](SweepRunTest& t) { t.centre_ = config::NotSetValue; };
  auto hiVac = [](SweepRunTest& t) { t.hiVac_ = true; };
  auto noInstrument = [](SweepRunTest& t) { t.context_->runs = nullptr; };
  auto busy = [](SweepRunTest& t) { t.context_->starting = true; };
  auto stuck = [](SweepRunTest& t) { t.runs_.DCRunState = 1; };
  const std::string notCentred = "The Sample must be centered before measuring.";
  const std::string inHiVac = "Cannot start a measurement when the chamber is in HiVac.";
  const std::string noRun = "Unable to start the measurement, the instrument is not running.";
  const std::string timeout = "Timeout waiting for previous measure to stop";
  const std::string another = "Unable to run the sequence command while another one is starting: ";
  const std::string fieldBad = "SRX2MH 0 1 0 2 40 1 1 1 1 1 3 -1000 0 1000 0 1 5 50 0 1 0 0 1 0";
  const std::string temprBad = "SRX2MT 0 1 0 2 40 1 1 1 1 300 300 2 1 6 10 0 1 0 1 0";
  // Field paths release with 1.6, except a previous run that does not stop, which releases with
  // 1.7. Temperature paths use 1.9, 1.11 and 1.12. The field head shows only when the line parsed,
  // is not a stop line and no other line is starting. The temperature head shows on every path
  // except another line starting.
  return {
      {"field unreadable", true, fieldBad, none, 1.6, {"Unable to parse sequence command: " + fieldBad}},
      {"field stop line", true, kSweepRunFieldStop, none, 1.6, {"Stopping Measurement", "Idle"}},
      {"field not centred", true, kSweepRunField, uncentred, 1.6, {kSweepRunFieldHead, notCentred}},
      {"field in HiVac", true, kSweepRunField, hiVac, 1.6, {kSweepRunFieldHead, inHiVac}},
      {"field no instrument", true, kSweepRunField, noInstrument, 1.6, {kSweepRunFieldHead, noRun}},
      {"field another line starting", true, kSweepRunField, busy, 1.6, {another + kSweepRunField}},
      {"field previous run does not stop", true, kSweepRunField, stuck, 1.7, {kSweepRunFieldHead, timeout}},
      {"temperature unreadable", false, temprBad, none, 1.9,
       {kSweepRunTemprHead, "Unable to parse sequence command: " + temprBad}},
      {"temperature stop line", false, kSweepRunTemprStop, none, 1.9, {kSweepRunTemprHead, "Stopping Measurement", "Idle"}},
      {"temperature not centred", false, kSweepRunTempr, uncentred, 1.9, {kSweepRunTemprHead, notCentred}},
      {"temperature in HiVac", false, kSweepRunTempr, hiVac, 1.12, {kSweepRunTemprHead, inHiVac}},
      {"temperature no instrument", false, kSweepRunTempr, noInstrument, 1.9, {kSweepRunTemprHead, noRun}},
      {"temperature another line starting", false, kSweepRunTempr, busy, 1.9, {another + kSweepRunTempr}},
      {"temperature previous run does not stop", false, kSweepRunTempr, stuck, 1.11, {kSweepRunTemprHead, timeout}},
  };
}

TEST_F(SweepRunTest, EveryPathThatStartsNoSweepReleasesTheHoldOnceWithItsTag) {
  // Both kinds' stored commands are taken before the loop, so each case can prove a refusal
  // changes neither of them, not even the kind that was not run.
  const FieldSweepRecord fieldBefore = field_.RunCommand();
  const TemprSweepRecord temprBefore = tempr_.RunCommand();
  for (const SweepRunRefusal& c : SweepRunRefusals()) {
    SCOPED_TRACE(c.what);
    // Cases share one fixture, so every piece of state a setUp may break is restored here before
    // the next case.
    status_.clear();
    releases_.clear();
    // Restores a set centre; only the uncentred case replaces it with config::NotSetValue.
    centre_ = 10;
    hiVac_ = false;
    context_->runs = &runs_;
    context_->starting = false;
    runs_.DCRunState = 0;
    runs_.SequenceWaiting = false;
    c.setUp(*this);
    EXPECT_EQ(Kind(c.field).RunSeqCmd(c.line), 0);
    // A vector holding one tag checks both that the hold was released exactly once and which path
    // released it.
    EXPECT_EQ(releases_, std::vector<double>{c.tag});
    EXPECT_EQ(Texts(), c.texts);
    EXPECT_FALSE(runs_.DCStartRequest.load());
    EXPECT_FALSE(runs_.SequenceWaiting.load());
    EXPECT_EQ(field_.RunCommand(), fieldBefore);
    EXPECT_EQ(tempr_.RunCommand(), temprBefore);
  }
  // Leaves the shared context not starting, whichever case ran last.
  context_->starting = false;
}

TEST_F(SweepRunTest, AFieldLineThatStartsHandsTheHoldToTheRun) {
  const runs::SweepPlan plan = Started(true, kSweepRunField, kSweepRunFieldHead);
  FieldSweepRecord parsed = FieldSweepRecord::Defaults(DefaultsOf(*context_));
  // The expected command is the line parsed on its own from the same defaults, so the started kind
  // must store exactly what its parser yields.
  ASSERT_TRUE(THysteresisFieldCmd::Parse(ParamsOf(kSweepRunField, THysteresisFieldCmd::kName), DefaultsOf(*context_), parsed));
  EXPECT_EQ(field_.RunCommand(), parsed);
  EXPECT_EQ(plan.type, runs::SweepType::Field);
  // Five fields over the two quadrants, 0 to 1000 Oe and back, lie 500 Oe apart. endFields lists
  // the ends of the legs.
  EXPECT_EQ(plan.setPoints, (std::vector<double>{0, 500, 1000, 500, 0}));
  EXPECT_EQ(plan.endFields, (std::vector<double>{0, 1000, 0}));
  EXPECT_EQ(std::tuple(plan.sweepRate, plan.approach, plan.stepMode, plan.endMode, plan.waitTime, plan.repetitions, plan.keepRatio),
            std::tuple(200.0, 1, 1, 1, 2.5, 3, 100));
  // Both field limit queries are sent even though only the first is answered. FieldLimitMax 70000
  // is the second value of the reply "-70000,70000,0.5".
  EXPECT_EQ(asked_, (std::vector<std::string>{"$LIMITS? FIELD 1", "$LIMITS? FIELD 2"}));
  EXPECT_EQ(runs_.Limits().FieldLimitMax, 70000);
}

TEST_F(SweepRunTest, ATemperatureLineThatStartsHandsTheHoldToTheRun) {
  const runs::SweepPlan plan = Started(false, kSweepRunTempr, kSweepRunTemprHead);
  TemprSweepRecord parsed = TemprSweepRecord::Defaults(DefaultsOf(*context_));
  ASSERT_TRUE(THysteresisTemprCmd::Parse(ParamsOf(kSweepRunTempr, THysteresisTemprCmd::kName), DefaultsOf(*context_), parsed));
  EXPECT_EQ(tempr_.RunCommand(), parsed);
  EXPECT_EQ(plan.type, runs::SweepType::Temperature);
  ASSERT_EQ(plan.setPoints.size(), 6u);
  // Going from 300 K to 250 K in six points takes five steps of 10 K: 300, 290, …, 250.
  // EXPECT_NEAR allows for floating-point rounding.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(plan.setPoints[i], 300 - 10.0 * static_cast<double>(i), 1e-9) << i;
  EXPECT_EQ(plan.endFields, (std::vector<double>{300, 250}));
  EXPECT_EQ(std::tuple(plan.sweepRate, plan.approach, plan.stepMode, plan.endMode, plan.waitTime, plan.repetitions, plan.keepRatio),
            std::tuple(2.0, 1, 1, 0, 4.0, 2, 100));
  EXPECT_EQ(asked_, (std::vector<std::string>{"$LIMITS? TEMP 1", "$LIMITS? TEMP 2"}));
  // 390 is the second value of the reply "1.8,390,1".
  EXPECT_EQ(runs_.Limits().TempLimitMax, 390);
  // The field's limits are not the temperature line's to touch.
  EXPECT_EQ(runs_.Limits().FieldLimitMax, runs::SweepLimits{}.FieldLimitMax);
}

}  // namespace
}  // namespace sorbex::sequence::test
