/*
 * Reads and writes the comment command's single quoted text item, and checks that it can be
 * written back as a line.
 */
#include "sequence/TCommentCmd.h"

#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

bool TCommentCmd::Parse(const std::string& cmd, std::string& comment) {
  TokenReader in(cmd);
  const auto text = in.Text();
  if (!text) return false;
  comment = *text;
  return true;
}

// Gives 0 on success and 1 when no text reads; on failure Comment keeps its value.
int TCommentCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, Comment) ? 0 : 1; }

std::string TCommentCmd::GetFileString() const { return std::string(kName) + " " + Quoted(Comment); }

std::string TCommentCmd::GetEditorString() const { return defaults_.displayName + " Datafile Comment: " + Comment; }

std::string TCommentCmd::Problem() const {
  if (auto p = TextFieldProblem(Comment, "comment"); !p.empty()) return p;
  return LineLengthProblem(GetFileString());
}

}  // namespace sorbex::sequence
