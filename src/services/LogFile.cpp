#include "services/LogFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FileLock.h"

namespace sorbex::services {

namespace fs = std::filesystem;

void LogWriteFailure::SetReporter(Reporter reporter) {
  std::lock_guard lock(mutex_);
  reporter_ = std::move(reporter);
}

void LogWriteFailure::Failed(const std::string& path) {
  Reporter reporter;
  {
    std::lock_guard lock(mutex_);
    if (reported_) return;
    reported_ = true;
    reporter = reporter_;
  }
  if (reporter) reporter(Text(path));
}

bool LogWriteFailure::Reported() const {
  std::lock_guard lock(mutex_);
  return reported_;
}

std::string LogWriteFailure::Text(const std::string& path) {
  return "Unable to write the log file " + path + ", log lines are being lost";
}

std::string LogWriteFailure::RotationText(const std::string& path, const std::string& reason) {
  return "Unable to move the log file " + path + " to .bak (" + reason + "); new lines are still added to it";
}

void LogWriteFailure::RotationFailed(const std::string& path, const std::string& reason) {
  Reporter reporter;
  {
    std::lock_guard lock(mutex_);
    reporter = reporter_;
  }
  if (reporter) reporter(RotationText(path, reason));
}

bool RotateLogFile(const std::string& path, std::uintmax_t limit, LogWriteFailure& failure) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  // Held across the size check, the copy and the truncation: a second install rotating at the
  // same time would otherwise copy the freshly emptied log over the ".bak" of the first.
  const platform::FileLock lock(path);
  if (!lock.Locked()) {
    failure.RotationFailed(path, lock.Reason());
    return false;
  }
  struct stat st {};
  if (::fstat(lock.Fd(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) <= limit) {
    return false;
  }
  fs::copy_file(path, path + ".bak", fs::copy_options::overwrite_existing, ec);
  if (ec) {
    failure.RotationFailed(path, ec.message());
    return false;
  }
  if (::ftruncate(lock.Fd(), 0) != 0) {
    failure.RotationFailed(path, std::strerror(errno));
    return false;
  }
  return true;
}

bool LogFile::Open(const std::string& path) {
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
  const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
  if (!ok) {
    std::clearerr(file_);
    failure_.Failed(path_);
  }
  return ok;
}

}  // namespace sorbex::services
