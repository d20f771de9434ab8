/*
 * Reads, writes and checks the data-file line of four items: the quoted file name, the raw-data
 * flag, the file action and the quoted title.
 */
#include "sequence/TDatafileCmd.h"

#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

bool TDatafileCmd::Parse(const std::string& cmd, DatafileCommandRecord& out) {
  TokenReader in(cmd);
  const auto name = in.Text();
  const auto raw = in.Integer(), action = in.Integer();
  const auto title = in.Text();
  // All four are read before any is stored, and out is replaced whole only when every one of them
  // read.
  if (!name || !raw || !action || !title) return false;
  out = DatafileCommandRecord{*name, *raw, *action, *title};
  return true;
}

int TDatafileCmd::ParseCommandString(const std::string& cmd) { return Parse(cmd, record) ? 0 : 1; }

std::string TDatafileCmd::GetFileString() const {
  return std::string(kName) + " " + Quoted(record.Datafile) + " " + FormatInteger(record.UseRawdata) + " " +
         FormatInteger(record.FileAction) + " " + Quoted(record.FileTitle);
}

std::string TDatafileCmd::GetEditorString() const {
  // Only FileAction 0 reads as New, and any other value as Append; RawData shows only when
  // UseRawdata is exactly 1.
  return defaults_.displayName + " " + (record.FileAction == 0 ? "New" : "Append") + " Datafile " +
         Quoted(record.Datafile) + (record.UseRawdata == 1 ? ", RawData" : "");
}

std::string TDatafileCmd::Problem() const {
  if (auto p = TextFieldProblem(record.Datafile, "file name"); !p.empty()) return p;
  if (auto p = TextFieldProblem(record.FileTitle, "title"); !p.empty()) return p;
  return LineLengthProblem(GetFileString());
}

}  // namespace sorbex::sequence
