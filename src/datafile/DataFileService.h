#pragma once
// The one owner of the current data file, the default-file fallback, the pending QMap title
// rewrite and the raw companion. Every create, append and rewrite happens under its lock; each row
// is one write() on a descriptor opened for appending, in the operating system before the call
// returns. Safe from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataMap.h"
#include "datafile/DatafileFiles.h"
#include "datafile/DatafileHeader.h"

namespace sorbex::datafile {

// Where the service reaches the rest of the option; each may be left empty.
struct DatafileHooks {
  std::function<void(const std::string& text)> trace;             // debug trace
  std::function<void(int level, const std::string& text)> status;  // status line and log
  std::function<void()> datafileChanged;                           // post WM_DATAFILECHANGED
};

// A file rows went to, and how many.
struct WrittenDatafile {
  std::string path;
  std::uint64_t rows = 0;
};

struct DatafileFolders {
  std::string dataFolder;  // relative names from outside are taken here
  std::string logFolder;   // default file and first numbered name
  std::string shortName = "SORBEXII";
};

class DataFileService {
 public:
  explicit DataFileService(const DataMaps& maps);

  void SetHooks(DatafileHooks hooks);
  void SetFolders(const DatafileFolders& folders);
  void SetHeaderSettings(const HeaderSettings& settings);
  HeaderSettings GetHeaderSettings() const;
  void SetSampleInfo(const TSampleDescription& sample);
  TSampleDescription SampleInfo() const;
  // RAWFILE ALLOWED and the main window's "Record Raw Data" box.
  void SetRawRecording(int rawFileMode, bool recordRawData);

  std::string CurrentDatafile() const;
  std::string DefaultDatafile() const;
  // Chooses an existing file for appending (no title rewrite); the name is resolved against the
  // data folder. Empty clears the choice.
  void SelectDatafile(const std::string& name);

  // Writes a new data file, replacing any regular file of that name, and makes it current with
  // its QMap titles pending and a fresh raw companion. 0 or the I/O code.
  int CreateDatafile(const std::string& name, const std::string& title, const TSampleDescription& sample);
  // Appends one row (no line end) to name, or with an empty name to the current file, falling back
  // to the default file. 0; 2 with "File not found"; or the I/O code with its text.
  int AppendToDatafile(int map, const std::string& name, const std::string& line, std::string& message);
  // Appends one raw row when raw recording is on and the data file exists as a regular file; errors
  // go to the status line once per raw file and data-file choice, not returned.
  void AppendToRawDatafile(const std::string& datafile, const std::string& line);

  // Every file rows were appended to since the service began, in the order of their first row: what
  // a caller that ran a sequence draws afterwards (compare two calls to see what one run wrote).
  std::vector<WrittenDatafile> WrittenDatafiles() const;

  std::string OpenDefaultDatafile();
  // The next free numbered name, empty when none is left.
  std::string NextDatafileName(const std::string& name, const std::string& extension) const;
  // Reads a file's header; with store the sample texts become SampleInfo. The title and the
  // units the file names come back to the caller (the main window switches its selector).
  int ReadDatafileHeader(const std::string& name, bool store, std::string& title, std::optional<int>& momentUnits);
  // Against the whole ByAppForFile line (choosing a file to append to).
  int CheckDatafile(const std::string& name) const;
  // Against a given text (reprocessing passes the first nine characters with Prefix).
  int CheckDatafile(const std::string& name, const std::string& expected, CheckMatch match) const;

  std::int32_t RawMeasureNumber() const { return rawMeasureNumber_.load(); }
  // The AC run counts each raw point.
  std::int32_t NextRawMeasureNumber() { return ++rawMeasureNumber_; }

  std::string Resolve(const std::string& name) const;

 private:
  int CreateLocked(const std::string& path, const std::string& title, const TSampleDescription& sample);
  std::string OpenDefaultLocked(bool& changed);
  int RewriteQMapTitlesLocked(const std::string& path, int map);
  void Trace(const std::string& text) const;
  void CountRowLocked(const std::string& path);

  const DataMaps& maps_;
  mutable std::mutex lock_;
  DatafileHooks hooks_;
  DatafileFolders folders_;
  HeaderSettings header_;
  TSampleDescription sampleInfo_;
  int rawFileMode_ = 1;
  bool recordRawData_ = false;
  std::string current_;
  std::string pendingTitles_;   // the file whose QMap titles wait for its first append
  std::string freshRaw_;        // the raw file to create anew at its first row
  std::string checkedRaw_;      // the raw file whose header was found to be ours
  std::string failedRaw_;       // the raw file whose error was reported
  std::vector<WrittenDatafile> written_;
  std::atomic<std::int32_t> rawMeasureNumber_{0};
};

}  // namespace sorbex::datafile
