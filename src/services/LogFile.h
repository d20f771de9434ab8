#pragma once
// An appending log file that never stops the option: a line that cannot be written is lost, and
// the first such loss is reported once.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace sorbex::services {

inline constexpr std::uintmax_t kStatusLogLimit = 5'242'880;   // larger is moved to ".bak"
inline constexpr std::uintmax_t kDebugLogLimit = 26'214'400;

// Shared by both logs: reports the first lost write, once.
class LogWriteFailure {
 public:
  using Reporter = std::function<void(const std::string& text)>;
  // Called on the failing thread, without locks held by this class; it must not block.
  void SetReporter(Reporter reporter);
  void Failed(const std::string& path);
  bool Reported() const;
  static std::string Text(const std::string& path);
  // A rotation that failed loses nothing: the log keeps growing. Reported each time.
  void RotationFailed(const std::string& path, const std::string& reason);
  static std::string RotationText(const std::string& path, const std::string& reason);

 private:
  mutable std::mutex mutex_;
  Reporter reporter_;
  bool reported_ = false;
};

// When path is a file larger than limit bytes: copies it over path + ".bak" and empties it, under
// an advisory lock (flock) on path. True when that happened. When the copy fails nothing is
// emptied and the failure is reported.
bool RotateLogFile(const std::string& path, std::uintmax_t limit, LogWriteFailure& failure);

// Not thread-safe: each owner serialises its own use.
class LogFile {
 public:
  explicit LogFile(LogWriteFailure& failure) : failure_(failure) {}
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens path for appending, creating it when missing. False (reported) when it cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  void Close();
  // Writes and flushes; false when the text was lost.
  bool Write(std::string_view text);

 private:
  LogWriteFailure& failure_;
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace sorbex::services
