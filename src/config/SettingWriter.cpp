/*
 * Writes one key=value setting into a text file. It checks the text, then replaces the first line
 * whose key matches ignoring case, or appends a new line. It copies the old file to ".bak" before
 * writing atomically. Each outcome has its own return code.
 */
#include "config/SettingWriter.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "config/ConfigFile.h"
#include "platform/AtomicFile.h"
#include "platform/BoundedFile.h"
#include "platform/TextCodec.h"

namespace sorbex::config {

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The key a settings line names: the trimmed text before "=", after dropping any comment.
std::string LineKey(std::string_view line) {
  // Text after ';' is comment, so "; KEY=1" names no key and "KEY=1 ; note" names KEY.
  const std::string_view body = line.substr(0, line.find(';'));
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) return {};
  return platform::Trim(body.substr(0, eq));
}

}  // namespace

int WriteSetting(const std::string& fileName, std::string_view key, std::string_view value, ConfigReporter& report) {
  if (fileName.empty()) return kWriteNoFileName;
  const std::string trimmedKey = platform::Trim(key);
  const std::string where = " to " + BaseFileName(fileName);
  // A key holding '=' or ';', or a line break in either part, would not read back as the same
  // single line.
  if (trimmedKey.empty() || HasLineBreak(key) || HasLineBreak(value) ||
      trimmedKey.find_first_of("=;") != std::string::npos) {
    report.Status(1, "Unable to write the setting " + trimmedKey + where + ": the text holds a line break or a bad key");
    return kWriteBadText;
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  // An error from exists counts as no file, so nothing is read or backed up.
  const bool exists = fs::exists(fileName, ec);
  std::string text;
  if (exists) {
    if (const platform::ReadFileResult read = platform::ReadBoundedFile(fileName, text); !read) {
      report.Status(1, "Unable to write the setting " + trimmedKey + where + ": " + read.reason);
      return kWriteUnreadable;
    }
  }

  // Keep the file's own line ends so that it reads back the same.
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> lines = platform::SplitLines(text);

  const std::string newLine = trimmedKey + "=" + std::string(value);
  bool replaced = false;
  for (std::string& line : lines) {
    if (platform::EqualsIgnoreCase(LineKey(line), trimmedKey)) {
      line = newLine;
      replaced = true;
      // Only the first matching line changes; later duplicates of the key are left as they are.
      break;
    }
  }
  if (!replaced) lines.push_back(newLine);

  std::string content;
  // Every line, the last included, ends with eol. If the file had any "\r\n", all lines get
  // "\r\n"; otherwise, and for a new file, they get "\n".
  for (const std::string& line : lines) content += line + eol;

  if (exists) {
    // The backup comes before the write, so a failed backup leaves the file untouched.
    fs::copy_file(fileName, fileName + ".bak", fs::copy_options::overwrite_existing, ec);
    if (ec) {
      report.Status(1, "Unable to write the setting " + trimmedKey + where + ": the backup file cannot be written");
      return kWriteFailed;
    }
  }
  if (!platform::WriteFileAtomically(fileName, content)) {
    report.Status(1, "Unable to write the setting " + trimmedKey + where);
    return kWriteFailed;
  }
  return kWriteOk;
}

}  // namespace sorbex::config
