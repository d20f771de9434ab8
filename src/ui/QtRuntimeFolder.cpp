/*
 * Creates a private XDG_RUNTIME_DIR with mkdtemp when none is set; the destructor then unsets the
 * variable and removes the folder.
 */
#include "ui/QtRuntimeFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace sorbex::ui {

namespace {
constexpr const char* kVariable = "XDG_RUNTIME_DIR";
}  // namespace

QtRuntimeFolder::QtRuntimeFolder() {
  // Any early return leaves path_ empty, so the destructor leaves both the variable and the disk
  // alone.
  if (const char* set = std::getenv(kVariable); set != nullptr && *set != '\0') return;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  std::string name = (base / "sorbex-qt-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkdtemp makes it 0700, as Qt requires of a runtime folder.
  if (::mkdtemp(buffer.data()) == nullptr) return;
  path_ = buffer.data();
  ::setenv(kVariable, path_.c_str(), 1);
}

QtRuntimeFolder::~QtRuntimeFolder() {
  if (path_.empty()) return;
  ::unsetenv(kVariable);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace sorbex::ui
