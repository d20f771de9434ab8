#pragma once
// Qt wants a private runtime folder (XDG_RUNTIME_DIR); without one it makes "runtime-root" in the
// temporary folder, leaves it there and warns on the console. Made early in a program, before its
// threads start (it sets the variable), this object gives Qt a private folder for the program's
// life and removes it afterwards. With the variable already set it does nothing.
#include <string>

namespace sorbex::ui {

class QtRuntimeFolder {
 public:
  QtRuntimeFolder();
  ~QtRuntimeFolder();
  QtRuntimeFolder(const QtRuntimeFolder&) = delete;
  QtRuntimeFolder& operator=(const QtRuntimeFolder&) = delete;

  const std::string& Path() const { return path_; }  // empty when the variable was set already

 private:
  std::string path_;
};

}  // namespace sorbex::ui
