/*
 * Serialises every data-file operation behind one mutex: public methods lock and resolve names,
 * and the Locked helpers assume the lock is held. A created file gets its header with the global
 * map's channel names and its QMap titles marked pending, so the first append can rewrite them
 * with the row's map. Hooks are copied under the lock and called after it is released, so a hook
 * that calls back into the service does not block on the non-recursive mutex.
 */
#include "datafile/DataFileService.h"

#include <algorithm>

#include "datafile/CsvText.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& l : lines) {
    content += l;
    content += kLineEnd;
  }
  return content;
}

}  // namespace

DataFileService::DataFileService(const DataMaps& maps) : maps_(maps) {}

void DataFileService::SetHooks(DatafileHooks hooks) {
  std::lock_guard lock(lock_);
  hooks_ = std::move(hooks);
}

void DataFileService::SetFolders(const DatafileFolders& folders) {
  std::lock_guard lock(lock_);
  folders_ = folders;
}

void DataFileService::SetHeaderSettings(const HeaderSettings& settings) {
  std::lock_guard lock(lock_);
  header_ = settings;
}

HeaderSettings DataFileService::GetHeaderSettings() const {
  std::lock_guard lock(lock_);
  return header_;
}

void DataFileService::SetSampleInfo(const TSampleDescription& sample) {
  std::lock_guard lock(lock_);
  sampleInfo_ = sample;
}

TSampleDescription DataFileService::SampleInfo() const {
  std::lock_guard lock(lock_);
  return sampleInfo_;
}

void DataFileService::SetRawRecording(int rawFileMode, bool recordRawData) {
  std::lock_guard lock(lock_);
  rawFileMode_ = rawFileMode;
  recordRawData_ = recordRawData;
}

std::string DataFileService::CurrentDatafile() const {
  std::lock_guard lock(lock_);
  return current_;
}

std::string DataFileService::DefaultDatafile() const {
  std::lock_guard lock(lock_);
  return folders_.logFolder + folders_.shortName + "default.dat";
}

std::string DataFileService::Resolve(const std::string& name) const {
  std::lock_guard lock(lock_);
  return ResolveDataPath(name, folders_.dataFolder);
}

void DataFileService::SelectDatafile(const std::string& name) {
  std::lock_guard lock(lock_);
  current_ = ResolveDataPath(name, folders_.dataFolder);
  // Cancels any pending title rewrite and forgets the raw bookkeeping, so the next raw row checks
  // its companion afresh and a new raw error is reported again.
  pendingTitles_.clear();
  freshRaw_.clear();
  checkedRaw_.clear();
  failedRaw_.clear();
}

void DataFileService::Trace(const std::string& text) const {
  // Reads hooks_ unlocked; it is only called where lock_ is held.
  if (hooks_.trace) hooks_.trace(text);
}

int DataFileService::CreateLocked(const std::string& path, const std::string& title,
                                  const TSampleDescription& sample) {
  Trace("Creating datafile: " + path);
  const auto names = maps_.ChannelNames(kGlobalMap);
  // On a nonzero code, current_ and the raw bookkeeping keep their previous values.
  const int rc = ReplaceFileContent(path, JoinLines(DataFileHeaderLines(header_, title, sample, names)));
  if (rc != 0) return rc;
  rawMeasureNumber_.store(0);
  current_ = path;
  pendingTitles_ = path;
  // The companion of a new file is rewritten with a fresh header at its first raw row, even if a
  // file of that name exists.
  freshRaw_ = RawDatafileName(path);
  checkedRaw_.clear();
  failedRaw_.clear();
  return 0;
}

int DataFileService::CreateDatafile(const std::string& name, const std::string& title,
                                    const TSampleDescription& sample) {
  std::lock_guard lock(lock_);
  return CreateLocked(ResolveDataPath(name, folders_.dataFolder), title, sample);
}

std::string DataFileService::OpenDefaultLocked(bool& changed) {
  const std::string def = folders_.logFolder + folders_.shortName + "default.dat";
  // An existing default file is reused only when its header check returns 0; otherwise a numbered
  // name from NextDatafileName is created.
  if (FileExists(def) && datafile::CheckDatafile(def, header_.byAppForFile) == 0) {
    changed = current_ != def;
    current_ = def;
    pendingTitles_.clear();
    return def;
  }
  std::string name = def;
  if (FileExists(def)) name = datafile::NextDatafileName(def, ".dat", folders_.logFolder, folders_.shortName);
  if (name.empty()) return {};
  if (CreateLocked(name, header_.windowTitle, sampleInfo_) != 0) return {};
  // The default file keeps the global titles CreateLocked wrote, so no rewrite waits for its first
  // row.
  pendingTitles_.clear();
  changed = true;
  return name;
}

std::string DataFileService::OpenDefaultDatafile() {
  bool changed = false;
  std::string name;
  std::function<void()> notify;
  {
    std::lock_guard lock(lock_);
    name = OpenDefaultLocked(changed);
    notify = hooks_.datafileChanged;
  }
  if (changed && notify) notify();
  return name;
}

int DataFileService::RewriteQMapTitlesLocked(const std::string& path, int map) {
  std::string content;
  if (const int rc = ReadWholeFile(path, content); rc != 0) return rc;
  std::vector<std::string> lines = SplitLines(content);
  if (lines.size() < 2) return 0;
  std::string& last = lines.back();
  const std::size_t at = last.find("QMap 01,");
  // Example: a last line "...,Motor Board Temp. (C),QMap 01,QMap 02,..." under a "[DATA]" line is
  // cut at the comma before "QMap 01", and the map's titles are appended. Any other shape returns
  // 0 with the file untouched. at == 0 is refused because at - 1 would wrap.
  if (!platform::ToUpperAscii(lines[lines.size() - 2]).starts_with("[DATA]") || at == std::string::npos || at == 0) {
    return 0;
  }
  last.resize(at - 1);
  for (const std::string& t : QMapTitles(maps_.ChannelNames(map))) last += "," + t;
  return ReplaceFileContent(path, JoinLines(lines));
}

int DataFileService::AppendToDatafile(int map, const std::string& name, const std::string& line,
                                      std::string& message) {
  message.clear();
  bool changed = false;
  int rc = 0;
  DatafileHooks hooks;
  {
    std::lock_guard lock(lock_);
    hooks = hooks_;
    std::string path = ResolveDataPath(name, folders_.dataFolder);
    // When resolution yields an empty path, the current file is used, then the default file, which
    // may be created here and sets changed.
    if (path.empty()) path = current_;
    if (path.empty()) path = OpenDefaultLocked(changed);
    if (path.empty() || !FileExists(path)) {
      if (!path.empty() && pendingTitles_ == path) pendingTitles_.clear();
      message = "File not found";
      rc = 2;
    } else if (rc = CheckRegularOrMissing(path); rc != 0) {
      message = FileErrorText(path, rc);
    } else {
      // A global QMap forces the global map, whose names the header already has, so the pending
      // rewrite is dropped. A map without a mapping drops it too.
      if (maps_.GlobalQmap()) {
        map = kGlobalMap;
        if (pendingTitles_ == path) pendingTitles_.clear();
      } else if (pendingTitles_ == path && !maps_.Mapping(map)) {
        pendingTitles_.clear();
      }
      if (pendingTitles_ == path) {
        Trace("Adding QMap to datafile");
        pendingTitles_.clear();
        // A failed rewrite is reported but the row is still appended. pendingTitles_ was cleared
        // first, so the rewrite is not retried.
        if (const int renamed = RewriteQMapTitlesLocked(path, map); renamed != 0 && hooks.status) {
          hooks.status(1, "Unable to add the QMap titles to " + path + ": " + IoErrorText(renamed));
        }
      }
      // CleanText blanks CR and LF in the row, so each call adds exactly one line.
      rc = AppendText(path, CleanText(line) + kLineEnd);
      if (rc != 0) {
        message = IoErrorText(rc);
      } else {
        CountRowLocked(path);
      }
    }
  }
  if (changed && hooks.datafileChanged) hooks.datafileChanged();
  return rc;
}

void DataFileService::CountRowLocked(const std::string& path) {
  // A linear search keeps first-row order; only successful appends are counted.
  const auto found = std::find_if(written_.begin(), written_.end(), [&](const WrittenDatafile& w) { return w.path == path; });
  if (found != written_.end()) {
    ++found->rows;
  } else {
    written_.push_back(WrittenDatafile{path, 1});
  }
}

std::vector<WrittenDatafile> DataFileService::WrittenDatafiles() const {
  std::lock_guard lock(lock_);
  return written_;
}

void DataFileService::AppendToRawDatafile(const std::string& datafile, const std::string& line) {
  std::function<void(int, const std::string&)> status;
  std::string report;
  {
    std::lock_guard lock(lock_);
    if (rawFileMode_ == 0 || !recordRawData_) return;
    const std::string path = datafile.empty() ? current_ : ResolveDataPath(datafile, folders_.dataFolder);
    // Raw rows belong beside a data file that rows can go to; anything else would leave an orphan.
    if (path.empty() || !FileExists(path) || CheckRegularOrMissing(path) != 0) return;
    const std::string raw = RawDatafileName(path);
    int rc = 0;
    bool foreign = false;
    // A raw file just announced by CreateLocked, or a missing one, is written anew with its header
    // and only then marked as checked.
    if (raw == freshRaw_ || !FileExists(raw)) {
      rc = ReplaceFileContent(raw, JoinLines(RawFileHeaderLines(header_, sampleInfo_)));
      if (rc == 0) {
        if (raw == freshRaw_) freshRaw_.clear();
        checkedRaw_ = raw;
      }
    } else if (checkedRaw_ != raw) {
      // Never add rows to a raw file of another run layout or of another program.
      rc = datafile::CheckDatafile(raw, header_.byAppForFile);
      foreign = rc == -1;
      if (rc == 0) checkedRaw_ = raw;
    }
    if (rc == 0) rc = AppendText(raw, CleanText(line) + kLineEnd);
    // failedRaw_ limits the report to once per raw file until SelectDatafile or CreateLocked
    // clears it.
    if (rc != 0 && failedRaw_ != raw) {
      failedRaw_ = raw;
      status = hooks_.status;
      report = foreign ? "Raw data file " + raw +
                             " was written by another layout: raw rows are not recorded until a new data file is chosen"
                       : "Unable to write the raw data file: " + FileErrorText(raw, rc);
    }
  }
  if (status) status(1, report);
}

std::string DataFileService::NextDatafileName(const std::string& name, const std::string& extension) const {
  std::lock_guard lock(lock_);
  return datafile::NextDatafileName(ResolveDataPath(name, folders_.dataFolder), extension, folders_.logFolder,
                                    folders_.shortName);
}

int DataFileService::ReadDatafileHeader(const std::string& name, bool store, std::string& title,
                                        std::optional<int>& momentUnits) {
  DatafileHeaderValues values;
  // Resolve and SetSampleInfo each take the lock themselves, so the file is read without holding
  // it.
  const int rc = datafile::ReadDatafileHeader(Resolve(name), values);
  if (rc != 0) return rc;
  title = values.title;
  momentUnits = values.momentUnits;
  if (store) SetSampleInfo(values.sample);
  return 0;
}

int DataFileService::CheckDatafile(const std::string& name) const {
  return CheckDatafile(name, GetHeaderSettings().byAppForFile, CheckMatch::WholeLine);
}

int DataFileService::CheckDatafile(const std::string& name, const std::string& expected, CheckMatch match) const {
  return datafile::CheckDatafile(Resolve(name), expected, match);
}

}  // namespace sorbex::datafile
