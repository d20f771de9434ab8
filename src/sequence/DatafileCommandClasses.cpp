/*
 * Runs the Datafile and Comment sequence lines against the context's data-file service. Datafile
 * appends to an existing data file when FileAction is 1, or otherwise creates a new one under a
 * free name. If creation fails it falls back to the default data file. Comment appends a quoted
 * comment with a bus time stamp to the current data file and, when that succeeds, to the raw file.
 * Both report problems through Status and return 0 in every case, while a SequenceHold holds the
 * sequence and its tag is updated along the way.
 */
#include "sequence/DatafileCommandClasses.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "datafile/DatafileFiles.h"
#include "platform/TextCodec.h"
#include "sequence/SequenceHold.h"

namespace sorbex::sequence {

std::optional<std::string> LocalDatafileName(const std::string& name) {
  // "data\run.dat" becomes "data/run.dat", while "C:\run.dat" or a name starting with two
  // backslashes gives nothing.
  const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) != 0 && name[1] == ':';
  const bool share = name.rfind("\\\\", 0) == 0;
  if (drive || share) return std::nullopt;
  std::string local = name;
  std::replace(local.begin(), local.end(), '\\', '/');
  return local;
}

std::unique_ptr<TSequenceCmd> DatafileCommandClass::Create(const TSequenceCmd* copyOf) const {
  // A null or different kind of copyOf fails the cast and gets a fresh command built from the
  // defaults.
  if (const auto* same = dynamic_cast<const TDatafileCmd*>(copyOf)) return same->Copy();
  return std::make_unique<TDatafileCmd>(DefaultsOf(*context_));
}

int DatafileCommandClass::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  SequenceHold hold(c, 1.18);
  Trace(c, "RunSeqCmd Datafile");
  DatafileCommandRecord cmd;
  if (!TDatafileCmd::Parse(ParamsOf(params, TDatafileCmd::kName), cmd)) {
    RefuseParse(c, params);
    return 0;
  }
  if (cmd.Datafile.empty()) {
    hold.SetTag(1.17);
    Status(c, 1, "Unable to change datafile, file name missing from sequence command.");
    return 0;
  }
  if (c.datafiles == nullptr) {
    Status(c, 1, "Unable to change datafile, the instrument is not running.");
    return 0;
  }
  datafile::DataFileService& files = *c.datafiles;
  const auto local = LocalDatafileName(cmd.Datafile);
  if (!local) {
    Status(c, 1, "Unable to change datafile, a Windows path cannot be used here: " + cmd.Datafile);
    return 0;
  }
  // A relative name belongs in the data folder, whatever the process's working folder is.
  std::string path = files.Resolve(*local);
  // A FIFO would block the header check for ever; a folder or a device is no data file.
  if (const int rc = datafile::CheckRegularOrMissing(path); rc != 0) {
    Status(c, 1, "Unable to change datafile, " + datafile::FileErrorText(path, rc));
    return 0;
  }
  const std::string displayName = DefaultsOf(c).displayName;
  const bool exists = datafile::FileExists(path);
  // With FileAction 1 and no file yet, the code falls through to creation.
  if (cmd.FileAction == 1 && exists) {
    // A result of -1 means the file is not a data file of this program; any other non-zero value
    // is an I/O error code.
    const int check = files.CheckDatafile(path);
    if (check == -1) {
      Status(c, 1, "Unable to change datafile, not a " + displayName + " datafile: " + path);
      return 0;
    }
    if (check != 0) {
      Status(c, 1, "Unable to change datafile, I/O error " + std::to_string(check) + " " + datafile::IoErrorText(check) +
                       ": " + path);
      return 0;
    }
    std::string title;
    std::optional<int> units;
    files.ReadDatafileHeader(path, true, title, units);
    Status(c, 0, "Sequence appending to datafile: " + path);
    files.SelectDatafile(path);
    if (c.datafileChosen) c.datafileChosen(path, title);
    hold.SetTag(1.19);
    return 0;
  }
  // An empty next name is treated as EEXIST, which routes it into the default-file fallback.
  if (exists) path = files.NextDatafileName(path, ".dat");
  const int rc = path.empty() ? EEXIST : files.CreateDatafile(path, cmd.FileTitle, files.SampleInfo());
  if (rc != 0) {
    // The default file is opened before the messages, and the callback is only told about it when
    // a name came back.
    const std::string fallback = files.OpenDefaultDatafile();
    Status(c, 1, "Unable to create new datafile " + (path.empty() ? *local : path));
    Status(c, 1, "I/O error " + std::to_string(rc) + " " + datafile::IoErrorText(rc) + ", using default datafile");
    if (c.datafileChosen && !fallback.empty()) c.datafileChosen(fallback, std::string());
  } else {
    Status(c, 0, "Sequence changing datafile to: " + path);
    if (c.datafileChosen) c.datafileChosen(path, cmd.FileTitle);
  }
  // Raw recording is set after both creation and fallback; the append branch has already returned.
  if (c.rawRecording) c.rawRecording(cmd.UseRawdata != 0);
  Trace(c, "RunSeqCmd release holdoff");
  hold.SetTag(1.21);
  return 0;
}

std::unique_ptr<TSequenceCmd> CommentCommandClass::Create(const TSequenceCmd* copyOf) const {
  if (const auto* same = dynamic_cast<const TCommentCmd*>(copyOf)) return same->Copy();
  return std::make_unique<TCommentCmd>(DefaultsOf(*context_));
}

int CommentCommandClass::RunSeqCmd(const std::string& params) {
  const SequenceContext& c = *context_;
  SequenceHold hold(c, 1.22);
  std::string comment;
  if (!TCommentCmd::Parse(ParamsOf(params, TCommentCmd::kName), comment)) {
    RefuseParse(c, params);
    return 0;
  }
  if (c.datafiles == nullptr) {
    Status(c, 1, "Unable to write the comment, the instrument is not running.");
    return 0;
  }
  // Without a bus clock the stamp is 0.
  const double stamp = c.busTimeStamp ? c.busTimeStamp() : 0.0;
  const std::string row = "\"" + comment + "\"," + platform::FormatFixed(stamp, 3);
  std::string message;
  const int rc = c.datafiles->AppendToDatafile(1, "", row, message);
  // The current name is read after the append and is used for both the error message and the raw
  // copy.
  const std::string current = c.datafiles->CurrentDatafile();
  if (rc != 0) {
    Status(c, 1, "Unable to open datafile (Comment): " + current);
    Status(c, 1, "Error " + std::to_string(rc) + ", " + message);
  } else {
    c.datafiles->AppendToRawDatafile(current, row);
  }
  return 0;
}

}  // namespace sorbex::sequence
