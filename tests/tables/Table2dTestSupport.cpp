/*
 * Implements the shared test helpers: a uniquely named temporary folder that is removed with its
 * object, and whole-file reading and writing of text.
 */
#include "Table2dTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace sorbex::tables::test {

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test processes apart, and the atomic counter keeps folders
  // within one process apart.
  path_ = std::filesystem::temp_directory_path() /
          ("sorbex-tables-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadText(const std::string& path) {
  // Binary mode keeps the bytes exact, with no newline translation on either read or write.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace sorbex::tables::test
