#pragma once
// Naming, checking and reading data files, and the few file operations the service builds on.
// Results are 0 or an errno code; "path not found" is ENOENT.
#include <optional>
#include <string>
#include <vector>

#include "datafile/DatafileHeader.h"

namespace sorbex::datafile {

// A name from outside: a relative one is taken inside dataFolder.
std::string ResolveDataPath(const std::string& name, const std::string& dataFolder);
// The raw companion: a trailing ".dat" (any case) becomes ".raw", else ".raw" is added.
std::string RawDatafileName(const std::string& datafile);
// The system's text for an I/O code.
std::string IoErrorText(int code);
// The operator's words for a code of the file operations below on path: a directory, FIFO or
// device "is not a regular file"; others name the file and give the system's text.
std::string FileErrorText(const std::string& path, int code);

enum class CheckMatch {
  WholeLine,  // the full application identification: the trimmed line must equal it
  Prefix,     // a leading part on purpose (reprocessing passes nine characters)
};
// 0: one of the option's files carrying the expected text before "[Data]"; -1: not; else the I/O
// code. Only regular files are read.
int CheckDatafile(const std::string& path, const std::string& expected, CheckMatch match = CheckMatch::WholeLine);

struct DatafileHeaderValues {
  std::string title;
  TSampleDescription sample;           // Mass parsed from sMass (1.0 when it does not parse or is not above 0)
  std::optional<int> momentUnits;      // 0 or 1 when the file names them
};
// 0 and the values, or the I/O code.
int ReadDatafileHeader(const std::string& path, DatafileHeaderValues& values);

// The first numbered name that does not exist; empty when every number up to 99999 is taken.
// An empty name starts from folder + shortName + "Data_00001" + extension.
std::string NextDatafileName(const std::string& name, const std::string& extension, const std::string& folder,
                             const std::string& shortName);

// File operations. Every one leaves no descriptor open.
bool FileExists(const std::string& path);
// 0 when path names nothing or a regular file; EISDIR/EINVAL for anything else.
int CheckRegularOrMissing(const std::string& path);
// Writes content to a temporary file next to path ("<name>.sorbex-tmp.XXXXXX", locked by its writer
// until the rename) and renames it over path (the folders are made when missing). Temporaries of
// path that a killed writer left behind are removed on the way.
int ReplaceFileContent(const std::string& path, const std::string& content);
// Writes text on a descriptor opened for appending; ENOENT when the file does not exist. A failed
// or short write cuts the file back to its size before the call, so no part of text stays.
int AppendText(const std::string& path, const std::string& text);
int ReadWholeFile(const std::string& path, std::string& content);

}  // namespace sorbex::datafile
