#pragma once
// Opening a document with the desktop's program for it (the setup diagram).
#include <mutex>
#include <string>
#include <vector>

namespace sorbex::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // 0 when the opener started; otherwise an errno value. The path is one argument, never parsed
  // by a shell.
  virtual int Open(const std::string& path) = 0;
};

// Starts the desktop opener (xdg-open) with posix_spawn and an argument vector.
class DesktopShell final : public Shell {
 public:
  explicit DesktopShell(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
  int Open(const std::string& path) override;

 private:
  std::string opener_;
};

// Records what would have been opened.
class RecordingShell final : public Shell {
 public:
  int Open(const std::string& path) override;
  std::vector<std::string> Opened() const;
  void FailWith(int error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  int error_ = 0;
};

}  // namespace sorbex::platform
