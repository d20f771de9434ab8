/*
 * Checks ScriptedPrompts. It answers Ask and Choose from queued answers and choices in order, and
 * after that from a default. It records every prompt with its kind, text, buttons, choice texts
 * and answer. The second test covers a closed dialog, an out-of-range choice and the caption of a
 * prompt kind.
 */
#include <gtest/gtest.h>

#include "platform/ScriptedPrompts.h"

namespace sorbex::platform {
namespace {

TEST(ScriptedPrompts, AnswersFromTheScriptThenTheDefaultAndRecordsEverything) {
  ScriptedPrompts prompts;
  prompts.QueueAnswer(PromptAnswer::No);
  prompts.QueueChoice(2);
  EXPECT_EQ(prompts.Ask(PromptKind::Confirm, "Confirm", "Stop the sequence?", PromptButtons::YesNo), PromptAnswer::No);
  EXPECT_EQ(prompts.Choose("Welcome", "Choose", {"A", "B", "C"}), 2);
  // The queue is empty now, so the affirmative default gives Ok for OkCancel buttons.
  EXPECT_EQ(prompts.Ask(PromptKind::Warning, "Warning", "Careful", PromptButtons::OkCancel), PromptAnswer::Ok);
  EXPECT_EQ(prompts.Ask(PromptKind::Confirm, "Confirm", "Sure?", PromptButtons::YesNo), PromptAnswer::Yes);
  // With no queued choice, the default choice is index 0.
  EXPECT_EQ(prompts.Choose("Welcome", "Choose", {"A", "B"}), 0);
  prompts.SetDefaultAffirmative(false);
  // With the affirmative default off, YesNo gets No, while an Ok-only prompt still gets Ok below.
  EXPECT_EQ(prompts.Ask(PromptKind::Confirm, "Confirm", "Sure?", PromptButtons::YesNo), PromptAnswer::No);
  EXPECT_EQ(prompts.Ask(PromptKind::Error, "Error", "Failed", PromptButtons::Ok), PromptAnswer::Ok);

  const auto records = prompts.Records();
  // 7 counts every Ask and Choose call, whether it was scripted or defaulted.
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0].text, "Stop the sequence?");
  EXPECT_EQ(records[0].kind, PromptKind::Confirm);
  EXPECT_EQ(records[0].buttons, PromptButtons::YesNo);
  EXPECT_TRUE(records[1].choice);
  EXPECT_EQ(records[1].buttonTexts, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(records[1].answer, 2);
}

TEST(ScriptedPrompts, ClosingAndOutOfRangeChoices) {
  ScriptedPrompts prompts;
  prompts.QueueChoice(-1);
  prompts.QueueChoice(5);
  prompts.QueueAnswer(PromptAnswer::Closed);
  // A queued -1 passes through as a closed choice, and a queued 5 against one button comes back as
  // -1.
  EXPECT_EQ(prompts.Choose("c", "t", {"A", "B", "C"}), -1);
  EXPECT_EQ(prompts.Choose("c", "t", {"A"}), -1);
  EXPECT_EQ(prompts.Ask(PromptKind::Confirm, "c", "t", PromptButtons::YesNo), PromptAnswer::Closed);
  EXPECT_STREQ(PromptKindCaption(PromptKind::Confirm), "Confirm");
}

}  // namespace
}  // namespace sorbex::platform
