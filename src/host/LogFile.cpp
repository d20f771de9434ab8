/*
 * Writes log files and reports only the first write failure, through a shared LogWriteFailure
 * whose reporter runs outside its lock. RotateLogFile copies an oversized log to a .bak file and
 * then empties it.
 */
#include "host/LogFile.h"

#include <filesystem>
#include <system_error>

namespace sorbex::host {

namespace fs = std::filesystem;

void LogWriteFailure::SetReporter(Reporter reporter) {
  std::lock_guard lock(mutex_);
  reporter_ = std::move(reporter);
}

void LogWriteFailure::Failed(const std::string& path) {
  Reporter reporter;
  {
    std::lock_guard lock(mutex_);
    // Only the first failure from any caller reaches the reporter; every later one returns here.
    if (reported_) return;
    reported_ = true;
    reporter = reporter_;
  }
  // Runs after the lock is released, so a reporter that calls back into this object cannot
  // deadlock on mutex_.
  if (reporter) reporter(Text(path));
}

bool LogWriteFailure::Reported() const {
  std::lock_guard lock(mutex_);
  return reported_;
}

std::string LogWriteFailure::Text(const std::string& path) {
  return "Unable to write the log file " + path + ", log lines are being lost";
}

bool RotateLogFile(const std::string& path, std::uintmax_t limit, LogWriteFailure& failure) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const std::uintmax_t size = fs::file_size(path, ec);
  // A file at or under the limit is left alone; with limit 1000, a size of 1000 does not rotate
  // but 1001 does.
  if (ec || size <= limit) return false;
  fs::copy_file(path, path + ".bak", fs::copy_options::overwrite_existing, ec);
  // Truncates only after the copy succeeded, so the lines are never dropped without a backup.
  if (!ec) fs::resize_file(path, 0, ec);
  if (ec) {
    failure.Failed(path);
    return false;
  }
  return true;
}

bool LogFile::Open(const std::string& path) {
  // Reopening first closes any file already held.
  Close();
  path_ = path;
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr) {
    failure_.Failed(path);
    return false;
  }
  // Unbuffered, so a line that failed is not written again later with the next one.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void LogFile::Close() {
  if (file_ != nullptr) std::fclose(file_);  // an error while closing changes nothing now
  file_ = nullptr;
}

bool LogFile::Write(std::string_view text) {
  if (file_ == nullptr) return false;
  // Success needs every byte written and the flush accepted; clearerr resets the stream's error
  // flag so that later writes are tried afresh.
  const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
  if (!ok) {
    std::clearerr(file_);
    failure_.Failed(path_);
  }
  return ok;
}

}  // namespace sorbex::host
