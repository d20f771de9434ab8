#include "platform/ProcessIdentity.h"

#include <errno.h>

#include <mutex>

namespace sorbex::platform {
namespace {

std::mutex mutex;
std::string override_;

}  // namespace

std::string ProgramName() {
  std::lock_guard lock(mutex);
  if (!override_.empty()) return override_;
  // glibc keeps the base name of argv[0] as given, so a link's own name survives.
  return program_invocation_short_name != nullptr ? program_invocation_short_name : "";
}

void SetProgramName(const std::string& name) {
  std::lock_guard lock(mutex);
  const auto slash = name.find_last_of('/');
  override_ = slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace sorbex::platform
