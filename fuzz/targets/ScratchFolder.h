#pragma once
// A folder of the target's own for the files its parser reads or writes, removed at exit.
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

// pattern ends in "XXXXXX"; the first call makes the folder. Plain storage: the exit handler runs
// after static strings are destroyed.
inline const char* ScratchFolder(const char* pattern) {
  static char folder[256];
  static const bool made = [pattern] {
    std::strncpy(folder, pattern, sizeof folder - 1);
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    return true;
  }();
  static_cast<void>(made);
  return folder;
}

}  // namespace fuzz
