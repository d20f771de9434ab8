#pragma once
// Typed reading of one of the virtual instrument's files (the settings-file grammar), collecting
// every problem as a line the user can act on: file name, key, what is wrong.
#include <cstdint>
#include <string>
#include <vector>

#include "config/ConfigList.h"

namespace sorbex::sim::instrument {

class IniReader {
 public:
  // Reads the file; a missing or unreadable file and invalid lines become errors.
  explicit IniReader(const std::string& path);
  // The same on a text already loaded; name names it in messages.
  IniReader(const std::string& text, const std::string& name);

  // Each leaves target unchanged when the key is missing (an error when required) or invalid.
  void Number(const std::string& key, double& target, bool required = false);
  void Integer(const std::string& key, int& target, bool required = false);
  void Text(const std::string& key, std::string& target, bool required = false);
  // A choice among upper-case words, matched ignoring case; target keeps its value otherwise.
  void Word(const std::string& key, std::string& target, bool required = false);
  void Seed(const std::string& key, std::uint64_t& target);
  bool Has(const std::string& key) const;
  // The key's value must satisfy ok; otherwise "<key> must be <what>, not <value>".
  void Check(bool ok, const std::string& key, const std::string& what, double value);
  void Fail(const std::string& message);

  // Reports keys nothing asked for; then true when there was no error.
  bool Finish();
  const std::vector<std::string>& Errors() const { return errors_; }
  std::string ErrorText() const;  // one error per line
  const std::string& Name() const { return name_; }

 private:
  void Parse(const std::string& text);

  std::string name_;
  config::ConfigList list_;
  std::vector<std::string> errors_;
};

}  // namespace sorbex::sim::instrument
