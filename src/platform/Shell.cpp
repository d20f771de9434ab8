#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace sorbex::platform {

int DesktopShell::Open(const std::string& path) {
  std::string opener = opener_;
  std::string argument = path;
  // A path starting with '-' would read as an option of the opener.
  if (!argument.empty() && argument.front() == '-') argument = "./" + argument;
  char* argv[] = {opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return rc;
  // Reap the opener so it does not linger as a zombie; it exits as soon as it has handed off.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return 0;
}

int RecordingShell::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (error_ != 0) return error_;
  opened_.push_back(path);
  return 0;
}

std::vector<std::string> RecordingShell::Opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void RecordingShell::FailWith(int error) {
  std::lock_guard lock(mutex_);
  error_ = error;
}

}  // namespace sorbex::platform
